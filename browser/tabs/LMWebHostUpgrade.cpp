// The one-time import of the older application's store ("KestoBrowser.sqlite" in Documents): its history
// (at most 2000 records) goes into the history database, its most-used sites are merged into the
// most-visited list by address, with their snapshots copied. Dates there count from 2001-01-01 UTC.
#include <algorithm>

#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SQLiteDatabase.h"

namespace browser {

namespace {

// Reads two tables of the older store, opening the database separately for each, and turns the
// rows into LMHistoryItem records. upgradeData handles history first and the most-visited sites
// second, and either half does nothing when its table yields no rows. The second half copies
// pictures while it reads, then merges the records into the current list in memory and writes that
// list once at the end. Nothing here marks the import as done, so running it a single time rests
// with the caller.
constexpr double kSince2001 = 978307200.0;
// Dates before 1972-01-01 UTC count as unset.
constexpr double kEarliestValidDate = 63072000.0;

// An address that does not parse gives an empty host. History records keep it that way, while the
// most-visited merge skips records with an empty domain.
std::string hostOf(const std::string& href) {
    auto url = platform::URL::URLWithString(href);
    return url ? url->host() : std::string();
}

// The older snapshot of that name in Documents/snapshot, or "" when there is none.
std::string getSnapshotFilePath(const std::string& name) {
    std::string base = LMHelper::sharedInstance()->documentPath();
    // The name comes from a database column, so names holding "/" and the name ".." are turned
    // away before the join; the path cannot climb out of the snapshot folder.
    if (base.empty() || name.empty() || name.find('/') != std::string::npos || name == "..") return {};
    std::string path = base + "/snapshot/" + name;
    return platform::FileManager::defaultManager()->fileExistsAtPath(path) ? path : std::string();
}

}  // namespace

std::string LMWebHost::oldVersionStorePath() {
    return LMHelper::sharedInstance()->documentPath() + "/KestoBrowser.sqlite";
}

// A missing file, a failed open and a failed prepare all end in an empty list, which upgradeData
// takes as nothing to import.
std::vector<LMHistoryItem> LMWebHost::loadOldVersionHistoryData() {
    std::vector<LMHistoryItem> items;
    if (!platform::FileManager::defaultManager()->fileExistsAtPath(oldVersionStorePath())) return items;
    auto db = platform::SQLiteDatabase::open(oldVersionStorePath(), false);
    if (!db) return items;
    auto statement = db->prepare("SELECT Z_PK, ZTITLE, ZURL,ZCREATEDATETIME FROM ZHISTORY limit 0,2000");
    if (!statement) return items;
    // Any result other than a row ends the loop, so an error halfway keeps the records read so
    // far.
    while (statement->step() == platform::SQLiteStatement::kRow) {
        LMHistoryItem item;
        item.ID = static_cast<int>(statement->columnInt64(0));
        item.title = statement->columnText(1).value_or("");
        item.href = statement->columnText(2).value_or("");
        item.host = item.domain = hostOf(item.href);
        // A stored 86400 becomes 978393600, which is 2001-01-02 00:00 UTC in seconds since 1970.
        item.date = platform::Date(statement->columnDouble(3) + kSince2001);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<LMHistoryItem> LMWebHost::loadOldVersionMostVisitedData() {
    std::vector<LMHistoryItem> items;
    if (!platform::FileManager::defaultManager()->fileExistsAtPath(oldVersionStorePath())) return items;
    auto db = platform::SQLiteDatabase::open(oldVersionStorePath(), false);
    if (!db) return items;
    // The loop reads columns by position, so the order in this text must match the indexes 0 to 4
    // below.
    auto statement = db->prepare(
        "SELECT ZVISITSTYLE, ZCREATEDATETIME, ZSNAPSHOT, ZTITLE, ZWEBSITEURL FROM ZMOSTUSEDWEBSITE");
    if (!statement) return items;
    auto fm = platform::FileManager::defaultManager();
    while (statement->step() == platform::SQLiteStatement::kRow) {
        LMHistoryItem item;
        item.source = static_cast<int>(statement->columnInt64(0));
        item.date = platform::Date(statement->columnDouble(1) + kSince2001);
        std::optional<std::string> snapshot = statement->columnText(2);
        item.title = statement->columnText(3).value_or("");
        item.href = statement->columnText(4).value_or("");
        item.host = item.domain = hostOf(item.href);
        auto url = platform::URL::URLWithString(item.href);
        if (snapshot && !snapshot->empty() && url) {
            // Set as soon as the row names a picture, whether or not the older file still exists.
            // The path comes from the address, so a later capture of the same page writes to the
            // same file.
            item.imageFilePath = snapshotForUrl(*url);
            std::string old = getSnapshotFilePath(*snapshot);
            // A picture already stored for the address wins over the older one.
            if (!old.empty() && !fm->fileExistsAtPath(item.imageFilePath)) {
                fm->createDirectoryAtPath(LMHelper::sharedInstance()->webSnapshotPath(), true);
                fm->copyItemAtPath(old, item.imageFilePath);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

void LMWebHost::upgradeMostVisitedData() {
    std::vector<LMHistoryItem> old = loadOldVersionMostVisitedData();
    // Without older entries the list stays as it is (and a missing list stays missing for the preset).
    if (old.empty()) return;
    std::vector<LMMostVisitItem> list;
    for (const platform::Value& element : readMostVisitList()) {
        LMMostVisitItem item;
        item.deserialize(element);
        list.push_back(std::move(item));
    }
    // Taken by value because the trailing "/" is cut from the address below. Entries appended in
    // this loop are searched as well, so two older rows with matching addresses end up as one
    // entry.
    for (LMHistoryItem visit : old) {
        if (visit.domain.empty() || visit.title.empty()) continue;
        if (!visit.href.empty() && visit.href.back() == '/') visit.href.pop_back();
        auto match = std::find_if(list.begin(), list.end(), [&](const LMMostVisitItem& entry) {
            return LMMostVisitItem::hrefSameAsHistoryItem(entry.href, visit.href);
        });
        if (match != list.end()) {
            match->href = visit.href;
            // A date of 0 is below 63072000 and so counts as unset; the entry then takes all three
            // dates from the older record before the record's data is added. The emptiness test
            // matters because erasing begin() of an empty vector is undefined.
            if (!match->date || match->date->timeIntervalSince1970() < kEarliestValidDate) {
                match->date = match->latestTime = match->validDate = visit.date;
                if (!match->visitsHis.empty()) match->visitsHis.erase(match->visitsHis.begin());
            }
            match->addDataFromMostUsedWebsite(visit);
        } else {
            LMMostVisitItem entry;
            entry.addDataFromMostUsedWebsite(visit);
            list.push_back(std::move(entry));
        }
    }
    std::vector<platform::Value> entries;
    for (const LMMostVisitItem& entry : list) entries.push_back(entry.serialize());
    writeMostVisitList(entries);
}

void LMWebHost::upgradeData() {
    std::vector<LMHistoryItem> records = loadOldVersionHistoryData();
    if (!records.empty()) importHistoryRecords(std::move(records));
    upgradeMostVisitedData();
}

}  // namespace browser
