/*
 * Counts usage events in numbered property-list files and posts short reports to the analytics
 * server. addEvent merges an event into the file that currentFilePath chooses, and
 * addNewRecordFile sets a flag that moves the next recorded event to another slot. Page times and
 * the channel report go through sendData, whose handlers run on the main queue; a play time that
 * fails to send joins a kept list, which sendOfflineData sends again. AnalysisState holds the page
 * starts and the current slot for the process, while the user defaults remember across launches
 * what was sent.
 */
#include "vexo/analysis/VexoAnalysis.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "vexo/analysis/VexoAnalysisURLSuffix.h"
#include "vexo/foundation/UserDefaultsAdditions.h"
#include "vexo/foundation/VXDateCategory.h"
#include "vexo/foundation/VXLog.h"

namespace vexo::VexoAnalysis {

namespace {

constexpr std::uint32_t kLogArea = 0x00000001;

// The process's analytics state (reset with the singletons).
struct AnalysisState {
    std::map<std::string, double> pageViews;  // page -> start, seconds since 1970
    // Set by addNewRecordFile and used up by the next currentFilePath; deleteOldRecordFile does
    // its work only while it is set.
    bool newFile = false;
    // The slot being written, counted from 1; 0 means that none is chosen yet.
    int index = 0;
};

std::shared_ptr<AnalysisState> state() { return platform::Singletons::get<AnalysisState>(); }

std::string library() { return platform::FileManager::homeDirectory() + "/Library"; }

bool exists(const std::string& path) { return platform::FileManager::defaultManager()->fileExistsAtPath(path); }

// Events whose record keeps the latest value; every other name sums.
bool keepsLatest(const std::string& name) {
    return name == "hasMusicFile" || name == "hasSeedFile" || name == "downMaxCount" ||
           name == "singleHandOperation" || name == "singleHandOperationEnd";
}

// Tests for presence, not content: the text saved under a flag's key plays no part here.
bool isSet(const char* key) { return platform::UserDefaults::standardUserDefaults()->stringForKey(key).has_value(); }

// A missing file, or one that does not hold an array, gives an empty list.
platform::Value::Array keptReports() {
    const auto list = platform::PropertyList::readFile(playtimeFilePath());
    if (!list || !list->arrayValue()) return {};
    return *list->arrayValue();
}

// Removes one kept report after its own send succeeded; the file goes when nothing is left.
void dropKeptReport(const std::string& report) {
    // Reads the file afresh, since other replies or newly kept reports may have changed it after
    // the send began. Of several equal texts one is removed, so each successful send accounts for
    // one entry.
    auto list = keptReports();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const platform::Value& v) { return v.stringValue() == report; });
    if (found == list.end()) return;
    list.erase(found);
    if (list.empty())
        platform::FileManager::defaultManager()->removeItemAtPath(playtimeFilePath());
    else
        platform::PropertyList::writeFile(platform::Value(list), playtimeFilePath());
}

}  // namespace

// Sends the channel report until a send succeeds: success saves appChannel, which ends later calls
// at the first line. A failure saves installedUserFlag, so the next attempt builds the report with
// false instead of true.
void start() {
    if (isSet("appChannel")) return;
    const auto report = VexoAnalysisURLSuffix::channelWithOnline(!isSet("installedUserFlag"));
    sendData(
        report.value_or(""),
        [] { UserDefaultsAdditions::saveObject(platform::Value("channelAlreadyAnalytics"), "appChannel"); },
        [](const std::string&) {
            UserDefaultsAdditions::saveObject(platform::Value("installedUserFlag"), "installedUserFlag");
        });
}

void stop() {}
void suspend() {}
void appTerminal() {}

std::string recordFilePath(int slot) {
    return platform::stringWithFormat("%@/%@/%d%@", platform::FileManager::homeDirectory(), "Library", slot,
                                      "LocalFile.txt");
}

// Chooses the file for the next event, or nullopt when there is no slot for it. The call may clear
// newFile and move index, so it is not a plain query: make it only when an event is about to be
// written.
std::optional<std::string> currentFilePath() {
    auto s = state();
    if (s->newFile) {
        s->newFile = false;
        // A pending new file moves on by one, from slot 1 to slot 2 for example. Past the last
        // slot index stays there, and the caller's event is dropped.
        if (s->index + 1 <= kRecordSlots) {
            ++s->index;
            return recordFilePath(s->index);
        }
        s->index = kRecordSlots;
        return std::nullopt;
    }
    // The search settles whether a slot is still free and, while index is 0, which one to take.
    // Given enough slots, files 1 and 2 on disk lead to slot 3; later calls keep returning 3,
    // although the search then stops at 4.
    for (int slot = 1; slot <= kRecordSlots; ++slot) {
        if (exists(recordFilePath(slot))) continue;
        if (s->index == 0) s->index = slot;
        return recordFilePath(s->index);
    }
    return std::nullopt;
}

// Merges the first entry of event into the current record; further entries are ignored. The first
// value of a name is stored as it is, later ones as integers: "playLong" with 30 and then 45 gives
// 75, "downMaxCount" with 3 and then 5 gives 5.
void addEvent(const platform::Value::Dictionary& event) {
    if (event.empty()) return;
    const auto& [name, value] = *event.begin();
    // Has to come before currentFilePath, so that these unrecorded events do not use up a pending
    // new file.
    if (name == "runBegin" || name == "playBegin" || name == "endTrackCustomEvent") return;
    const auto path = currentFilePath();
    if (!path) return;
    platform::Value::Dictionary record;
    if (const auto stored = platform::PropertyList::readDictionaryFile(*path)) record = *stored->dictionaryValue();
    const auto found = record.find(name);
    if (found == record.end())
        record[name] = value;
    else if (keepsLatest(name))
        found->second = platform::Value(value.integerValue());
    else
        found->second = platform::Value(found->second.integerValue() + value.integerValue());
    platform::FileManager::defaultManager()->createDirectoryAtPath(library(), true);
    // Written atomically, so a crash leaves the old or the new counts.
    platform::PropertyList::writeFile(platform::Value(record), *path);
}

void addNewRecordFile() { state()->newFile = true; }

// Has to run after addNewRecordFile and before the next recorded event, which clears newFile;
// otherwise it returns at once.
void deleteOldRecordFile() {
    auto s = state();
    if (!s->newFile) return;
    auto files = platform::FileManager::defaultManager();
    int left = 0;
    for (int slot = 1; slot <= kRecordSlots; ++slot) {
        const std::string path = recordFilePath(slot);
        if (!exists(path)) continue;
        const auto record = platform::PropertyList::readDictionaryFile(path);
        // The mark is what lets a file go; a record that cannot be read stays and is counted.
        if (record && record->dictionaryValue()->count("DataAlreadySend")) {
            files->removeItemAtPath(path);
            continue;
        }
        ++left;
    }
    // Takes the number of files left, so when none is left the pending event opens slot 1.
    s->index = left;
}

// A second begin for the same page replaces the earlier start.
void beginLogPageView(const std::string& page) {
    state()->pageViews[page] = platform::WallClock::now().timeIntervalSince1970();
}

void endLogPageView(const std::string& page) {
    const auto s = state();
    const auto found = s->pageViews.find(page);
    // A page without a begin is measured from now, which comes to 0 seconds.
    const double began = found != s->pageViews.end() ? found->second : platform::WallClock::now().timeIntervalSince1970();
    // Whole seconds as an unsigned count: an end before the start (the clock was set back) counts as none.
    const double elapsed = platform::WallClock::now().timeIntervalSince1970() - began;
    const auto seconds = elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : std::uint64_t{0};
    sendData(
        VexoAnalysisURLSuffix::playTimeWithTime(seconds, true).value_or(""),
        [] { VXLOG(kLogArea, "sended success"); },
        [seconds](const std::string&) {
            // The kept report is built again with false in place of true and is not the text that
            // failed. seconds is captured by value because the reply arrives after this function
            // has returned.
            if (auto kept = VexoAnalysisURLSuffix::playTimeWithTime(seconds, false)) savePlaytimeWithItem(*kept);
            VXLOG(kLogArea, "sended failure");
        });
}

std::string playtimeFilePath() { return platform::FileManager::homeDirectory() + "/Library/playTime"; }

// Appends without a search for duplicates, so two page views of equal length keep two entries.
void savePlaytimeWithItem(const std::string& report) {
    auto list = keptReports();
    list.push_back(platform::Value(report));
    platform::FileManager::defaultManager()->createDirectoryAtPath(library(), true);
    platform::PropertyList::writeFile(platform::Value(list), playtimeFilePath());
}

// Returns true when no report is kept and appChannel is set. False does not say that a send
// failed: the requests are asynchronous, and their outcome is not known here.
bool sendOfflineData() {
    const auto list = keptReports();
    if (list.empty() && isSet("appChannel")) return true;
    // Each kept report leaves the file only when its own send succeeded.
    for (const auto& item : list) {
        // The loop runs over a copy, so dropKeptReport can rewrite the file without disturbing it.
        // A report that fails needs no handler, as it is still in the file.
        const std::string report = item.stringValue();
        sendData(report, [report] { dropKeptReport(report); }, nullptr);
    }
    // start sets this flag when its channel report fails, so this is the retry, and success saves
    // the same appChannel mark.
    if (isSet("installedUserFlag")) {
        sendData(
            VexoAnalysisURLSuffix::channelWithOnline(false).value_or(""),
            [] { UserDefaultsAdditions::saveObject(platform::Value("channelAlreadyAnalytics"), "appChannel"); },
            nullptr);
    }
    return false;
}

void saveEnterCountForBrowser() {
    if (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() !=
        platform::NotReachable)
        return;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    UserDefaultsAdditions::saveObject(platform::Value(defaults->integerForKey("browserOffLineCount") + 1),
                                      "browserOffLineCount");
}

void saveUserOffLineCount() {
    const std::string path = platform::stringWithFormat("%@/%@/%@", platform::FileManager::homeDirectory(),
                                                        "Library", "userCount.txt");
    const auto stored = platform::PropertyList::readDictionaryFile(path);
    // A missing or unreadable file starts the count at 1; a stored 4 becomes 5.
    const std::int64_t count = stored ? (*stored)["count"].integerValue() + 1 : 1;
    platform::FileManager::defaultManager()->createDirectoryAtPath(library(), true);
    platform::PropertyList::writeFile(platform::Value::dictionary({{"count", platform::Value(count)}}), path);
    saveCurrentDate();
}

// Keeps one entry per calendar day, so further runs on the same day add nothing. A stored value
// that is not an array is replaced by a new list.
void saveCurrentDate() {
    const std::string today = VXDateCategory::currentDateStringWithYearMonthDay();
    const platform::Value stored = UserDefaultsAdditions::objectForKey("currentDayIsRunApp");
    platform::Value::Array days = stored.arrayValue() ? *stored.arrayValue() : platform::Value::Array{};
    for (const auto& day : days)
        if (day.stringValue() == today) return;
    days.push_back(platform::Value(today));
    UserDefaultsAdditions::saveObject(platform::Value(days), "currentDayIsRunApp");
}

// Compares date texts, not elapsed time, so 23:59 and 00:01 lie on different days. With no stored
// date the answer is true.
bool isAnotherDay() {
    const auto last = platform::UserDefaults::standardUserDefaults()->stringForKey("SendUserOnlineDateLastTime");
    return !last || *last != VXDateCategory::currentDateStringWithYearMonthDay();
}

void sendUserOnline() {
    if (!isAnotherDay()) return;
    // Saved before the send, which has no failure handler, so a day gets one attempt whatever its
    // outcome.
    UserDefaultsAdditions::saveObject(platform::Value(VXDateCategory::currentDateStringWithYearMonthDay()),
                                      "SendUserOnlineDateLastTime");
    sendData(VexoAnalysisURLSuffix::userCountOnLine().value_or(""), nullptr, nullptr);
}

// Posts the report and, once the reply is in, calls success for a status from 200 to 299 and
// failure for anything else. Either handler may be null; both move into the reply handler, so what
// they capture must stay valid after this call returns.
void sendData(const std::string& report, std::function<void()> success,
              std::function<void(const std::string& error)> failure) {
    VXLOG(kLogArea, "start send:%@", report);
    // Callers pass an empty text when the suffix builder gave nullopt; neither handler is called
    // then.
    if (report.empty()) return;
    platform::URLRequest request(VexoAnalysisURLSuffix::reportURL());
    request.setHTTPMethod("POST");
    request.setHTTPBody(platform::Data::fromString(report));
    request.setValue(platform::stringWithFormat("%d", static_cast<int>(report.size())), "Content-Length");
    platform::URLConnection::sendAsynchronousRequest(
        request, platform::OperationQueue::mainQueue(),
        [success = std::move(success), failure = std::move(failure)](
            std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Data>,
            std::optional<platform::Error> error) {
            const auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
            if (!error && http && http->statusCode() >= 200 && http->statusCode() < 300) {
                VXLOG(kLogArea, "success");
                if (success) success();
                return;
            }
            // A transport error gives its own description, a 404 reply "status 404", and a reply
            // that is not HTTP "status 0".
            const std::string text = error ? error->description
                                           : platform::stringWithFormat("status %d", http ? http->statusCode() : 0);
            VXLOG(kLogArea, "error:%@\n", text);
            if (failure) failure(text);
        });
}

}  // namespace vexo::VexoAnalysis
