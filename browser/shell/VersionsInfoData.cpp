/*
 * Splits a versions dictionary into typed fields and keeps the dictionary itself beside them in
 * _content. The getters for single values read the fields, but saving writes _content, so a change
 * must reach both to be seen now and to survive a save. setFeatureData saves by itself;
 * removeFeature and the update methods change memory only, until saveVersionsFile is called.
 */
#include "browser/shell/VersionsInfoData.h"

#include <algorithm>

#include "browser/shell/VersionsUtil.h"
#include "platform/base/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WallClock.h"

namespace browser {

VersionsInfoData VersionsInfoData::versionInfoDataForData(const platform::Value& dictionary) {
    VersionsInfoData data;
    const platform::Value::Dictionary* content = dictionary.dictionaryValue();
    if (!content) return data;
    data._content = *content;
    // The fixed keys are tested before the dictionary test, so one of them can't become a feature
    // even if its value is a dictionary. An unknown key with a plain value gets no field and stays
    // in _content.
    for (const auto& [key, value] : *content) {
        if (key == "lastCheckTime") {
            data._lastCheckTime = value.date();
        } else if (key == "endCommand") {
            data._endCommand = value.stringValue();
        } else if (key == "versionID") {
            data._versionID = value;
        } else if (key == keyFor12306()) {
            data._urlFor12306js = value.stringValue();
        } else if (key == keyForQueryTicket12306()) {
            data._queryTicket12306 = value.stringValue();
        } else if (value.isDictionary()) {
            FeatureItemData item;
            item.featureName = key;
            item.version = value["version"];
            item.pathUrl = value["pathUrl"].stringValue();
            item.fileSize = value["fileSize"];
            item.xType = value["xType"].stringValue();
            data._features.push_back(std::move(item));
        }
    }
    return data;
}

// Repeats the five keys the parser handles by name, so the two lists must change together. It
// judges the name alone: an unknown key with a text value passes here but yields no feature when
// parsed.
bool VersionsInfoData::checkIsFeatureForKey(const std::string& key) {
    return key != "versionID" && key != "lastCheckTime" && key != "endCommand" && key != keyFor12306() &&
           key != keyForQueryTicket12306();
}

// The result points into _features, so it must not be kept across a removal or any other change of
// the list. It is null for an unknown name.
const FeatureItemData* VersionsInfoData::featureDataForFeatureName(const std::string& name) const {
    for (const FeatureItemData& item : _features)
        if (item.featureName == name) return &item;
    return nullptr;
}

void VersionsInfoData::setFeatureData(const FeatureItemData& item) {
    // Only a feature the local file lists is recorded; any other is fetched again at each check.
    auto found = std::find_if(_features.begin(), _features.end(), [&](const FeatureItemData& candidate) {
        return candidate.featureName == item.featureName;
    });
    // Leaving here also skips the deletion and the save below.
    if (found == _features.end()) return;
    FeatureItemData* local = &*found;
    local->version = item.version;
    local->pathUrl = item.pathUrl;
    local->fileSize = item.fileSize;
    local->xType = item.xType;
    // Deleting comes before saving: if the program stops between the two, an unchanged x-type is
    // left with its old version and no file, not with a new version beside old data.
    VersionsUtil::removeFeatureFileForType(item.xType);
    // Replaces the entry as a whole, without merging, so it holds exactly these three keys
    // afterwards.
    _content[item.featureName] = platform::Value::dictionary(
        {{"version", item.version}, {"pathUrl", item.pathUrl}, {"fileSize", item.fileSize}});
    saveVersionsFile();
}

void VersionsInfoData::removeFeature(const std::string& name) {
    std::erase_if(_features, [&](const FeatureItemData& item) { return item.featureName == name; });
    _content.erase(name);
}

void VersionsInfoData::updateVersionID(const platform::Value& versionID) {
    if (versionID.isNull()) return;
    _versionID = versionID;
    _content["versionID"] = versionID;
}

void VersionsInfoData::updateLastCheckTime() {
    // One reading of the clock serves both places, so the field and the content agree.
    platform::Date now = platform::WallClock::now();
    _lastCheckTime = now;
    _content["lastCheckTime"] = platform::Value(now);
}

void VersionsInfoData::updateUrlFor12306JSURL(const std::string& url) {
    if (url.empty()) return;
    _urlFor12306js = url;
    _content[keyFor12306()] = url;
}

void VersionsInfoData::updateUrlFor12306TicketQuery(const std::string& url) {
    if (url.empty()) return;
    _queryTicket12306 = url;
    _content[keyForQueryTicket12306()] = url;
}

bool VersionsInfoData::saveVersionsFile() const {
    std::string path = VersionsUtil::versionsInfoFilePath();
    // An unset cache folder gives an empty path and fails without a log line; a failed write is
    // logged.
    if (path.empty()) return false;
    if (!platform::PropertyList::writeFile(platform::Value(_content), path)) {
        platform::log::error("DataVersionsUpdateManager: could not save {}", path);
        return false;
    }
    return true;
}

}  // namespace browser
