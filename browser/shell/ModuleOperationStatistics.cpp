/*
 * Counts operations in nested dictionaries, by day, module, control and action, and sends finished
 * days to a server. The public recording calls turn their arguments into three key strings and end
 * in doAddRecord(), which changes memory only; saveToFile() puts the tree on disk and initialize()
 * reads it back at construction. reportOperationStatistics() sends one request per past day, and
 * requestFinished() drops a day once its answer is 200. Recording and reporting both depend on the
 * user's consent setting.
 */
#include "browser/shell/ModuleOperationStatistics.h"

#include <algorithm>

#include "browser/shell/CipherHelper.h"
#include "platform/foundation/WallClock.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"

namespace browser {
namespace {

// Read from the defaults at each call, so a change of the setting takes effect with the next
// record or report. Counts already stored are not deleted by it.
bool planJoined() {
    return platform::UserDefaults::standardUserDefaults()->boolForKey(kUserAgreeUserExperienceProgramKey);
}

// Returns a reference into the tree, so calls can be chained to build a path level by level. A
// missing child, or one of another kind, is replaced by an empty dictionary. The parent must be a
// dictionary itself, as its pointer is used unchecked.
platform::Value& childDictionary(platform::Value& parent, const std::string& key) {
    platform::Value::Dictionary* dict = parent.dictionaryValue();
    platform::Value& child = (*dict)[key];
    if (!child.isDictionary()) child = platform::Value(platform::Value::Dictionary{});
    return child;
}

}  // namespace

std::shared_ptr<ModuleOperationStatistics> ModuleOperationStatistics::getInstance() {
    return platform::Singletons::get<ModuleOperationStatistics>();
}

ModuleOperationStatistics::ModuleOperationStatistics() { initialize(); }

void ModuleOperationStatistics::initialize() {
    std::string path = getStatisticsFilePath();
    if (platform::FileManager::defaultManager()->fileExistsAtPath(path)) {
        std::optional<platform::Value> stored = platform::PropertyList::readFile(path);
        // Anything but a dictionary is ignored and the empty root stays, which keeps the rule
        // childDictionary() relies on. Days left unsent by an earlier run come back here and go
        // out with the next report.
        if (stored && stored->isDictionary()) _rootStatisticsDict = *stored;
    }
    _sendDates.clear();
}

std::string ModuleOperationStatistics::getStatisticsFilePath() {
    return platform::FileManager::documentsDirectory() + "/ModuleOperationStatistics.dat";
}

int ModuleOperationStatistics::getCurrentVersionCode() {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("VersionCode").intValue();
}

std::string ModuleOperationStatistics::getCurrentVersionNumber() {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}

// Joins the same three pieces that addRecord() uses as keys: module 1, control 2, action 3 give
// "101", "02" and "03", so "1010203". The widths are minimums; a longer number is not cut.
std::string ModuleOperationStatistics::getOperationFullName(int module, int control, int action) {
    return platform::stringWithFormat("%@%@%@", platform::stringWithFormat("%3d", module + 100),
                                      platform::stringWithFormat("%02d", control),
                                      platform::stringWithFormat("%02d", action));
}

std::string ModuleOperationStatistics::reportURL() {
    std::optional<std::string> url =
        platform::UserDefaults::standardUserDefaults()->stringForKey(kUsageLogReportURLKey);
    return url && !url->empty() ? *url : std::string(kDefaultUsageLogReportURL);
}

// The fifth of March gives "0305". The same text is the key in the tree and the day in the report.
std::string ModuleOperationStatistics::todayKey() {
    return platform::WallClock::formatter("MMdd").stringFromDate(platform::WallClock::now());
}

void ModuleOperationStatistics::operationStatistics(int module, int control, int action) {
    addRecord(1, module, control, action);
}

void ModuleOperationStatistics::operationStatistics(int module, int control, int action, int count) {
    addRecord(count, module, control, action);
}

void ModuleOperationStatistics::operationStatisticsWithKeyID(int type, const std::string& key) {
    operationStatisticsWithKeyID(type, key, 1);
}

void ModuleOperationStatistics::operationStatisticsWithKeyID(int type, const std::string& key, int count) {
    std::string scrambled = CipherHelper::encodeString(key);
    // An empty key passes this test and is still recorded; only a key that had text and lost all
    // of it is dropped.
    if (scrambled.empty() && !key.empty()) return;  // nothing 7-bit to record
    addRecordWithTypeID(count, type, scrambled);
}

void ModuleOperationStatistics::operationStatisticsWithUrl(int type, const std::string& host) {
    std::string path =
        platform::Bundle::mainBundle()->pathForResource("portals", "plist", "resourceuserstatistics.bundle");
    if (path.empty()) return;
    std::optional<platform::Value> portals = platform::PropertyList::readFile(path);
    if (!portals || !portals->isDictionary()) return;
    long long portal = (*portals)[host].integerValue();
    // Numbers outside 1 to 9999 are refused, so the sum below stays within 9999 of its type. With
    // type 20000 and portal 12, the count goes under 20012.
    if (portal < 1 || portal > 9999) return;
    operationStatisticsWithKeyID(type + static_cast<int>(portal), "url", 1);
}

void ModuleOperationStatistics::addRecord(int count, int module, int control, int action) {
    doAddRecord(count, platform::stringWithFormat("%3d", module + 100),
                platform::stringWithFormat("%02d", control), platform::stringWithFormat("%02d", action));
}

// Uses the same three levels as addRecord(), with the type as module and an empty control name:
// type 7 is stored under "00007", then "", then the scrambled key.
void ModuleOperationStatistics::addRecordWithTypeID(int count, int type, const std::string& scrambledKey) {
    doAddRecord(count, platform::stringWithFormat("%05d", type), "", scrambledKey);
}

// A count of 0 means "at least once": it creates a missing entry with 1 and leaves an existing one
// alone. Other counts add up, so 3 recorded twice gives 3, then 6, and a later 0 keeps 6.
void ModuleOperationStatistics::doAddRecord(int count, const std::string& mName, const std::string& cName,
                                            const std::string& aName) {
    if (!planJoined()) return;
    int amount = count == 0 ? 1 : count;
    platform::Value& day = childDictionary(_rootStatisticsDict, todayKey());
    platform::Value& module = childDictionary(day, mName);
    platform::Value& control = childDictionary(module, cName);
    platform::Value::Dictionary* actions = control.dictionaryValue();
    auto it = actions->find(aName);
    // A stored value that is not a number, as a loaded file may hold, is overwritten below instead
    // of being added to.
    if (it != actions->end() && it->second.isNumber()) {
        if (count != 0) it->second = platform::Value(it->second.integerValue() + count);
    } else {
        (*actions)[aName] = platform::Value(amount);
    }
}

// On failure the counts stay in memory and only a warning is logged, so a later call can still
// write them.
void ModuleOperationStatistics::saveToFile() {
    std::string error;
    if (!platform::PropertyList::writeFile(_rootStatisticsDict, getStatisticsFilePath(),
                                           platform::PropertyList::Format::XML, &error))
        platform::log::warn("ModuleOperationStatistics: cannot save the counts: {}", error);
}

std::string ModuleOperationStatistics::reportRequestURL(const std::string& day) const {
    std::string deviceId = CipherHelper::encodeString(Tools::deviceIdentifier().value_or(""));
    std::string prefix = platform::stringWithFormat(
        "%@?urv=1&urt=hipt&vern=%@&verc=%@&plat=%@&osver=%@&cm=%@&hip=", reportURL(),
        getCurrentVersionNumber(), platform::stringWithFormat("%d", getCurrentVersionCode()), "iOS",
        platform::Device::currentDevice()->systemVersion(), deviceId);
    // Each count becomes the three names run together, "-", the number and "_". Four uses of 101,
    // 02, 03 on day 0305 give "date-0305,1010203-4_". Levels that are not dictionaries are
    // skipped.
    std::string hip = platform::stringWithFormat("date-%@,", day);
    if (const platform::Value::Dictionary* modules = _rootStatisticsDict[day].dictionaryValue()) {
        for (const auto& [mName, controls] : *modules) {
            const platform::Value::Dictionary* controlDict = controls.dictionaryValue();
            if (!controlDict) continue;
            for (const auto& [cName, actions] : *controlDict) {
                const platform::Value::Dictionary* actionDict = actions.dictionaryValue();
                if (!actionDict) continue;
                for (const auto& [aName, count] : *actionDict)
                    hip +=
                        platform::stringWithFormat("%@%@%@%@%d_", mName, cName, aName, "-", count.intValue());
            }
        }
    }
    // Escaped once, over the whole address, so the parts above must go in unescaped.
    return platform::addPercentEscapes(prefix + hip);
}

void ModuleOperationStatistics::reportOperationStatistics() {
    if (!planJoined()) return;
    const platform::Value::Dictionary* days = _rootStatisticsDict.dictionaryValue();
    if (!days) return;
    std::string today = todayKey();
    std::vector<std::string> toSend;
    // Today is still being counted, so it waits. The days are copied out first because
    // requestFinished() removes entries from the dictionary walked here.
    for (const auto& [day, counts] : *days)
        if (day != today) toSend.push_back(day);
    // weak_from_this() needs an object owned by a shared_ptr, as getInstance() returns. An answer
    // arriving after the object is gone is ignored, and its day stays in the file as last saved.
    std::weak_ptr<ModuleOperationStatistics> weakSelf = weak_from_this();
    for (const std::string& day : toSend) {
        platform::URLRequest request(reportRequestURL(day));
        platform::URLConnection::sendAsynchronousRequest(
            request, nullptr,
            [weakSelf, day](std::shared_ptr<const platform::URLResponse> response,
                            std::optional<platform::Data>, std::optional<platform::Error> error) {
                auto self = weakSelf.lock();
                if (!self) return;
                auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
                // Status 0 stands for a failed request or an answer that is not HTTP, so the day
                // is kept and sent again by the next report.
                self->requestFinished(day, error || !http ? 0 : http->statusCode());
            });
        if (std::find(_sendDates.begin(), _sendDates.end(), day) == _sendDates.end())
            _sendDates.push_back(day);
    }
}

void ModuleOperationStatistics::requestFinished(const std::string& day, int status) {
    if (status != 200) return;
    // Only the day this answer belongs to leaves the file: another day's report may still fail.
    _sendDates.erase(std::remove(_sendDates.begin(), _sendDates.end(), day), _sendDates.end());
    // Saved right after the removal; otherwise a restart would load the day again and report it
    // twice.
    _rootStatisticsDict.remove(day);
    saveToFile();
}

}  // namespace browser
