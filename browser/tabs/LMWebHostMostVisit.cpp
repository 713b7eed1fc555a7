// The page registry's most-visited list: "LMMostVisit.plist" read and written whole by each operation on
// the normal queue, every write atomic so a crash never loses the list; the visits that count towards it,
// its ranking with snapshots, hiding and the preset with its icons.
#include <algorithm>
#include <set>

#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace browser {

namespace {

// Reduces a snapshot path to the bare file name, the form in which loadMostVisits compares it with
// the folder listing. A path without "/" comes back whole.
std::string lastPathComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Called from the queue; the hop to the main thread makes observers run there, after the list has
// been written.
void postMostVisitChanged() {
    platform::RunLoop::main().post([] {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            LMWebHostMostVisitChangedNotification);
    });
}

// The address with "www." put where its host begins; nullopt when the host is not found in it.
std::optional<std::string> withWww(const std::string& href) {
    auto url = platform::URL::URLWithString(href);
    if (!url || url->host().empty()) return std::nullopt;
    auto at = href.find(url->host());
    if (at == std::string::npos) return std::nullopt;
    std::string copy = href;
    copy.insert(at, "www.");
    return copy;
}

}  // namespace

std::string LMWebHost::mostVisitListPath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/LMMostVisit.plist";
}

// Elements that are not dictionaries are dropped, so an operation that reads the list and writes
// it back also removes them from the file.
std::vector<platform::Value> LMWebHost::readMostVisitList() {
    std::vector<platform::Value> entries;
    auto list = platform::PropertyList::readFile(mostVisitListPath());
    if (list && list->arrayValue())
        for (const platform::Value& entry : *list->arrayValue())
            if (entry.isDictionary()) entries.push_back(entry);
    if (entries.empty()) entries.reserve(16);
    return entries;
}

bool LMWebHost::writeMostVisitList(const std::vector<platform::Value>& entries) {
    std::string error;
    if (platform::PropertyList::writeFile(platform::Value(platform::Value::Array(entries)),
                                          mostVisitListPath(), platform::PropertyList::Format::XML, &error))
        return true;
    platform::log::warn("LMWebHost: cannot write the most-visited list: {}", error);
    return false;
}

// Runs inside the queued block of addHistory. It updates the first entry for the address, or puts
// a new one at the front of the list.
void LMWebHost::updateMostVisitedDataForHistoryItem(const LMHistoryItem& item) {
    if (item.domain.empty()) return;
    auto entries = readMostVisitList();
    for (platform::Value& element : entries) {
        LMMostVisitItem entry;
        entry.deserialize(element);
        const std::string& h = entry.href;
        std::string other = !h.empty() && h.back() == '/' ? h.substr(0, h.size() - 1) : h + "/";
        if (h != item.href && other != item.href) continue;
        entry.href = item.href;
        platform::Date visit = item.date.value_or(platform::Date());
        // 86400 seconds are one day. A visit 90000 seconds after the stored date takes this branch
        // and renews date, host, source and title; one 3600 seconds after it, or exactly 86400,
        // goes to the other branch.
        if (!entry.date || visit.timeIntervalSinceDate(*entry.date) > 86400) {
            entry.validDate = entry.date = item.date;
            entry.host = item.host;
            entry.source = item.source;
            entry.title = item.title;
            entry.addDataFromMostUsedWebsite(item);
        } else {
            entry.updateMostUsedItemLatestTime(item);
        }
        // The element is a reference into the list, so the entry is replaced in place and keeps
        // its position. Returning here leaves any later duplicate unchanged.
        element = entry.serialize();
        writeMostVisitList(entries);
        return;
    }
    LMMostVisitItem entry;
    entry.addDataFromMostUsedWebsite(item);
    entries.insert(entries.begin(), entry.serialize());
    writeMostVisitList(entries);
}

// Builds, ranks and delivers the items on the queue, then deletes the snapshot files that none of
// them uses. Hidden entries are treated like the others, so their pictures are still there when
// they are shown again.
void LMWebHost::loadMostVisits(std::weak_ptr<LMWebHostMostVisitDelegate> delegate) {
    LMQueueServer::sharedInstance()->addOperationWithBlock([delegate = std::move(delegate)] {
        std::vector<LMMostVisitItem> items;
        // The files to keep. Anything else found in the snapshot folder is deleted at the end, so
        // a file put there lasts only while a list entry leads to its name.
        std::set<std::string> snapshotNames;
        for (const platform::Value& element : readMostVisitList()) {
            LMMostVisitItem item;
            item.deserialize(element);
            if (auto url = platform::URL::URLWithString(item.href)) {
                item.imageFilePath = snapshotForUrl(*url);
                item.image = platform::Image::imageWithContentsOfFile(item.imageFilePath);
            }
            if (!item.image && item.href.find("www.") == std::string::npos)
                if (auto other = withWww(item.href))
                    if (auto url = platform::URL::URLWithString(*other)) {
                        std::string path = snapshotForUrl(*url);
                        if (auto image = platform::Image::imageWithContentsOfFile(path)) {
                            item.imageFilePath = path;
                            item.image = std::move(image);
                        }
                    }
            if (!item.imageFilePath.empty()) snapshotNames.insert(lastPathComponent(item.imageFilePath));
            items.push_back(std::move(item));
        }
        // One fixed reference time for the whole sort, so that no two comparisons are made against
        // different moments. Entries that compare equal keep their order in the list.
        platform::Date end = DateHelper::endOfDay(platform::WallClock::now());
        std::stable_sort(items.begin(), items.end(), [&](const LMMostVisitItem& a, const LMMostVisitItem& b) {
            return a.compare(b, end) < 0;
        });
        // Duplicates go after sorting, so the best-ranked entry of an address survives. The
        // comparison is exact; forms with and without a final "/" both stay.
        std::set<std::string> seen;
        std::erase_if(items, [&](const LMMostVisitItem& item) { return !seen.insert(item.href).second; });
        // Posted before the clean-up, so the answer does not wait for files to be deleted.
        platform::RunLoop::main().post([delegate, items = std::move(items)] {
            if (auto d = delegate.lock()) d->onMostVisitLoaded(items);
        });
        auto fm = platform::FileManager::defaultManager();
        std::string folder = LMHelper::sharedInstance()->webSnapshotPath();
        for (const std::string& name :
             fm->contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{}))
            if (!snapshotNames.count(name)) fm->removeItemAtPath(folder + "/" + name);
    });
}

// Sets the flag on the first entry with exactly this absolute address. The entry itself stays in
// the list, which is what makes undoing possible.
void LMWebHost::markMostVisitItemState(const platform::URL& url, bool hide) {
    LMQueueServer::sharedInstance()->addOperationWithBlock([href = url.absoluteString(), hide] {
        auto entries = readMostVisitList();
        for (platform::Value& entry : entries)
            if (entry["href"].stringValue() == href) {
                entry.set("hidden", hide);
                break;
            }
        writeMostVisitList(entries);
        postMostVisitChanged();
    });
}

void LMWebHost::hideMostVisitItem(const platform::URL& url) { markMostVisitItemState(url, true); }

void LMWebHost::undoHideMostVisitItem(const platform::URL& url) { markMostVisitItemState(url, false); }

// Clears the flag on each entry, adding the key where an entry has none.
void LMWebHost::restoreMostVisitItems() {
    LMQueueServer::sharedInstance()->addOperationWithBlock([] {
        auto entries = readMostVisitList();
        for (platform::Value& entry : entries) entry.set("hidden", false);
        writeMostVisitList(entries);
        postMostVisitChanged();
    });
}

void LMWebHost::purgeMostVisitItems() {
    LMQueueServer::sharedInstance()->addOperationWithBlock([] {
        auto fm = platform::FileManager::defaultManager();
        // Without a list file nothing happens, and the preset is not written either.
        if (!fm->fileExistsAtPath(mostVisitListPath())) return;
        // The list has to go first, because presetDefaultMostUsed copies the preset only when no
        // list file exists.
        fm->removeItemAtPath(mostVisitListPath());
        presetDefaultMostUsed();
    });
}

// Gives preset entries a picture by copying their packaged icon to the path where loadMostVisits
// looks for the snapshot of the same address.
void LMWebHost::copyPresetIcons(const std::vector<platform::Value>& entries) {
    auto fm = platform::FileManager::defaultManager();
    auto screen = platform::Screen::mainScreen();
    bool retina = screen && screen->scale() > 1;
    auto bundle = platform::Bundle::mainBundle();
    for (const platform::Value& entry : entries) {
        std::string host = entry["host"].stringValue();
        auto url = platform::URL::URLWithString(entry["href"].stringValue());
        // The host becomes part of a resource name, and a "/" in it would point into another
        // folder.
        if (host.empty() || !url || host.find('/') != std::string::npos) continue;
        std::string icon = bundle->pathForResource(retina ? "mv_" + host + "@2x" : "mv_" + host, "png",
                                                   "StartViewResources.bundle/Images/MostVisitIcons");
        std::string snapshot = snapshotForUrl(*url);
        // An existing snapshot is never replaced, so a real picture of the page wins over the
        // icon.
        if (icon.empty() || fm->fileExistsAtPath(snapshot)) continue;
        fm->createDirectoryAtPath(LMHelper::sharedInstance()->webSnapshotPath(), true);
        fm->copyItemAtPath(icon, snapshot);
    }
}

void LMWebHost::presetDefaultMostUsed() {
    auto fm = platform::FileManager::defaultManager();
    std::string preset = platform::Bundle::mainBundle()->pathForResource(
        "startview_default_most_visited_site", "plist", "StartViewResources.bundle/Misc");
    if (preset.empty()) return;
    if (!fm->fileExistsAtPath(mostVisitListPath())) {
        platform::FileError error;
        // Copied beside the list and renamed, so a reader never sees half a file.
        std::string temporary = mostVisitListPath() + ".preset";
        // Clears what an interrupted earlier run may have left, so that it cannot get in the way
        // of the copy.
        fm->removeItemAtPath(temporary);
        // The move is tried only after a successful copy; a failure of either is logged and the
        // icons are still copied.
        if (!fm->copyItemAtPath(preset, temporary, &error) ||
            !fm->moveItemAtPath(temporary, mostVisitListPath(), &error))
            platform::log::warn("LMWebHost: cannot write the most-visited preset: {}", error.message);
    }
    std::vector<platform::Value> entries;
    if (auto list = platform::PropertyList::readFile(preset); list && list->arrayValue())
        entries = *list->arrayValue();
    // These entries come from the packaged preset, not from the current list, so missing icons are
    // restored even when the list already existed.
    copyPresetIcons(entries);
}

void LMWebHost::presetDefaultMostVisit(const std::vector<platform::Value>& given) {
    // An existing list always wins; the given entries serve only as a first filling.
    if (platform::FileManager::defaultManager()->fileExistsAtPath(mostVisitListPath())) return;
    std::vector<platform::Value> entries;
    for (const platform::Value& entry : given) {
        // Keeps five known keys and drops the rest, such as a "hidden" flag, so each entry starts
        // out visible. Keys an entry lacks are left out, not stored empty.
        platform::Value reduced = platform::Value::dictionary();
        for (const char* key : {"domain", "date", "href", "title", "host"})
            if (const platform::Value* value = entry.find(key)) reduced.set(key, *value);
        entries.push_back(std::move(reduced));
    }
    writeMostVisitList(entries);
    copyPresetIcons(entries);
}

}  // namespace browser
