/*
 * Keeps one property-list dictionary in memory and on disk, and turns it into typed items through
 * a hook that each subclass supplies. Data enters by two paths: loadData reads the file, seeding
 * it from the package if needed, while saveData takes a server reply, checks its shape and
 * version, and writes it out. Both paths replace the dictionary first and call the hook second,
 * because the hook reads the dictionary back through originData. The load path reports completion
 * to the monitor; the save path tells its caller through the return value.
 */
#include "browser/startpage/VRDataCache.h"

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace browser {

namespace {

// Gives null both for a missing key and for a value that is not a string, so callers need one test
// for either case. The pointer refers into the dictionary and must not outlive it.
const std::string* stringAt(const platform::Value& dic, const char* key) {
    const platform::Value* value = dic.find(key);
    return value ? value->string() : nullptr;
}

}  // namespace

// Once data is held, a further call reports completion without touching the disk. If the folder
// was unknown or no file could be obtained, the loaded flag stays false and a later call tries
// again.
void VRDataCache::loadData() {
    if (_loaded) {
        notifyLoadingProgress(1.0f);
        return;
    }
    read();
}

bool VRDataCache::isValidData(const platform::Value& dic) const {
    return dic.isDictionary() && stringAt(dic, "ver") != nullptr;
}

bool VRDataCache::saveData(const std::optional<platform::Value>& dic) {
    // Validation has to come first: it proves that "ver" is a string, which the dereference on the
    // next line relies on. An override of isValidData must therefore keep the base check.
    if (!dic || !isValidData(*dic)) return false;
    // Versions are compared for equality, not order: with "12" held, "11" is accepted and another
    // "12" is refused even if its content differs.
    if (auto current = version(); current && *current == *stringAt(*dic, "ver")) return false;
    _originData = *dic;
    _loaded = true;
    setupHightLayerData();
    save(_originData);
    return true;
}

std::optional<std::string> VRDataCache::version() const {
    if (!_originData.isDictionary()) return std::nullopt;
    if (const std::string* ver = stringAt(_originData, "ver")) return *ver;
    return std::nullopt;
}

std::string VRDataCache::folderPath() {
    std::string base = LMPluginStartView::cachePath();
    if (base.empty()) return {};
    return platform::stringWithFormat("%@/%@", base, "OruVideo");
}

std::string VRDataCache::filePath() const {
    std::string folder = folderPath();
    if (folder.empty()) return {};
    return platform::stringWithFormat("%@/%@", folder, fileName());
}

std::string VRDataCache::defaultFilePathInBundle() {
    return platform::Bundle::mainBundle()->pathForResource("VREngine", "bundle");
}

void VRDataCache::save(const platform::Value& dic) {
    std::string folder = folderPath();
    if (folder.empty()) return;
    auto files = platform::FileManager::defaultManager();
    if (!files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, false);
    // A failed write leaves the previous file; the new data still serves from memory.
    platform::PropertyList::writeFile(dic, filePath());
}

void VRDataCache::read() {
    std::string folder = folderPath();
    if (folder.empty()) return;
    auto files = platform::FileManager::defaultManager();
    if (!files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, false);
    std::string path = filePath();
    bool isDirectory = false;
    bool exists = files->fileExistsAtPath(path, &isDirectory);
    // A directory under the file's name would block both the copy and the read, so it is removed
    // and the file is treated as missing.
    if (exists && isDirectory) {
        files->removeItemAtPath(path);
        exists = false;
    }
    if (!exists) {
        std::string bundle = defaultFilePathInBundle();
        if (!bundle.empty()) files->copyItemAtPath(bundle + "/" + fileName(), path);
    }
    // Looks at the disk again, since the copy may have been skipped or have failed; without a
    // plain file nothing is loaded and no progress is reported.
    if (files->fileExistsAtPath(path, &isDirectory) && !isDirectory)
        readComplete(platform::PropertyList::readDictionaryFile(path));
}

// An unreadable file still counts as loaded, with an empty value in place of the data. There is
// then no version, so the next valid reply is accepted. The file's content does not pass through
// isValidData, which is why each rebuild has to check the types it reads.
void VRDataCache::readComplete(const std::optional<platform::Value>& dic) {
    _originData = dic ? *dic : platform::Value();
    _loaded = true;
    setupHightLayerData();
    notifyLoadingProgress(1.0f);
}

void VRDataCache::notifyLoadingProgress(float progress) {
    if (auto mornitor = _mornitor.lock()) mornitor->loadingDataProgress(progress);
}

// Hot words: the strings of "data", in order.
bool VRDataCacheHotword::isValidData(const platform::Value& dic) const {
    // The base check runs first, so "data" is looked up only in something known to be a
    // dictionary.
    return VRDataCache::isValidData(dic) && dic["data"].isArray();
}

void VRDataCacheHotword::setupHightLayerData() {
    // Clearing before the type check means that data of the wrong shape leaves an empty list, not
    // the items of the previous version.
    _videoData.clear();
    const platform::Value& data = originData()["data"];
    if (!data.isArray()) return;
    for (const platform::Value& word : *data.arrayValue()) {
        if (!word.string()) continue;
        VRDataItemHotword item;
        item.title = *word.string();
        _videoData.push_back(std::move(item));
    }
}

// Recommendations: one collection per category of "data".
bool VRDataCacheRecommand::isValidData(const platform::Value& dic) const {
    return VRDataCache::isValidData(dic) && dic["data"].isDictionary();
}

namespace {

struct Category {
    const char* id;
    const char* name;
    int priority;
};

// A higher number ranks earlier under VRDataCollection::compare, so "all" with 5 leads and "zy"
// with 1 comes last of these.
constexpr Category kCategories[] = {
    {"all", "热榜", 5}, {"dy", "电影", 4}, {"ds", "电视剧", 3}, {"dm", "动漫", 2}, {"zy", "综艺", 1},
};

// The result points into the constant table, so it stays valid for the whole run; an unknown id
// gives null.
const Category* category(const std::string& id) {
    for (const Category& c : kCategories)
        if (id == c.id) return &c;
    return nullptr;
}

}  // namespace

std::optional<std::string> VRDataCacheRecommand::getCategoryName(const std::string& categoryID) {
    if (const Category* c = category(categoryID)) return std::string(c->name);
    return std::nullopt;
}

int VRDataCacheRecommand::getPriority(const std::string& categoryID) {
    const Category* c = category(categoryID);
    // An unknown category gets 0, below the lowest listed priority of 1, so it sorts after the
    // listed ones.
    return c ? c->priority : 0;
}

// For "dy", "8.5" becomes "8.5分". For "ds" or "dm", "24" becomes "24集全" when finished and "至24集"
// otherwise. "all" and "zy" return the text unchanged, which is the case infoIsTheSame detects.
std::optional<std::string> VRDataCacheRecommand::categoryMeasureInfo(const std::string& categoryID,
                                                                     const std::string& info, bool finish) {
    if (categoryID == "all" || categoryID == "zy") return info;
    if (categoryID == "dy") return platform::stringWithFormat("%@分", info);
    if (categoryID == "ds" || categoryID == "dm")
        return platform::stringWithFormat(finish ? "%@集全" : "至%@集", info);
    return std::nullopt;
}

void VRDataCacheRecommand::setupHightLayerData() {
    _videoData.clear();
    const platform::Value& data = originData()["data"];
    if (!data.isDictionary()) return;
    // Collections come out in the dictionary's iteration order; priority is stored but not applied
    // here. An unknown category keeps its collection without a name, and a value that is not an
    // array gives a collection without items.
    for (const auto& [key, list] : *data.dictionaryValue()) {
        VRDataCollection collection;
        collection.categoryID = key;
        collection.categoryName = getCategoryName(key);
        collection.priority = getPriority(key);
        if (list.isArray()) {
            for (const platform::Value& entry : *list.arrayValue()) {
                if (!entry.isDictionary()) continue;
                const std::string* url = stringAt(entry, "url");
                const std::string* title = stringAt(entry, "title");
                const std::string* info = stringAt(entry, "info");
                const platform::Value* finish = entry.find("finish");
                // "finish" may be absent and then means unfinished, but a value of another type
                // drops the entry, as does a missing text.
                if (!url || !title || !info || (finish && !finish->isNumber())) continue;
                VRDataItemRecommand item;
                item.url = *url;
                item.title = *title;
                item.info = *info;
                item.finished = finish && finish->boolValue();
                item.infoHandled = categoryMeasureInfo(key, *info, item.finished);
                collection.contentItems.push_back(std::move(item));
            }
        }
        _videoData.push_back(std::move(collection));
    }
}

// Common settings: the search site's host, or the built-in one.
void VRDataCacheCommon::setupHightLayerData() {
    _videoData.clear();
    VRDataItemCommmon item;
    // One item is made in either case, so after a load or an accepted reply the list is not empty
    // and its domain is set.
    const std::string* domain = stringAt(originData(), "so_domain");
    item.domain = domain ? *domain : VideoServiceSettings::defaultSearchDomain();
    _videoData.push_back(std::move(item));
}

// Focus covers: items with the four texts, in order.
bool VRDataCacheFocus::isValidData(const platform::Value& dic) const {
    return VRDataCache::isValidData(dic) && dic["data"].isArray();
}

void VRDataCacheFocus::setupHightLayerData() {
    _videoData.clear();
    const platform::Value& data = originData()["data"];
    if (!data.isArray()) return;
    for (const platform::Value& entry : *data.arrayValue()) {
        if (!entry.isDictionary()) continue;
        const std::string* url = stringAt(entry, "url");
        const std::string* title = stringAt(entry, "title");
        const std::string* cover = stringAt(entry, "cover");
        const std::string* desc = stringAt(entry, "desc");
        // An entry lacking one of the four texts is skipped whole, so the views get no half-filled
        // covers.
        if (!url || !title || !cover || !desc) continue;
        VRDataItemFocus item;
        item.url = *url;
        item.title = *title;
        item.coverURL = *cover;
        item.content = *desc;
        _videoData.push_back(std::move(item));
    }
}

}  // namespace browser
