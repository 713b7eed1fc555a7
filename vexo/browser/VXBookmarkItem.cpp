/*
 * Builds, compares and persists bookmarks, and copies the ones in an older database file into the
 * current one. Bookmarks come from the factory, which refuses a missing address, and the setters
 * normalise what they are given, so values loaded through storedProperties obey the same rules.
 * The migration opens the older file through one process-wide handle, saves a new bookmark for
 * each usable row, closes the handle and then sets a flag in the user defaults. When a save fails
 * the flag stays unset and the saved copies are deleted again.
 */
#include "vexo/browser/VXBookmarkItem.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXPath.h"
#include "vexo/recordmanager/VXRecord.h"

namespace vexo {

namespace {

const platform::log::Logger kLog("bookmarks");

using platform::StoredValue;

// Stored null text becomes an empty string, so loading never leaves a name or address undefined.
std::string textFrom(const StoredValue& value) { return platform::storedText(value).value_or(""); }

int integerFrom(const StoredValue& value) { return static_cast<int>(platform::storedInteger(value)); }

// Keeps −1 apart from the other negatives: −1 stays −1, −5 becomes 0 and 7 stays 7.
int normalizedCount(int count) { return count < 0 && count != -1 ? 0 : count; }

// The process-wide handle of the older file.
struct MigrationHandle {
    // Guards opening and closing of the handle, not the use of the database pointer that
    // database() hands out.
    std::mutex mutex;
    std::unique_ptr<platform::SQLiteDatabase> db;
};

}  // namespace

VXBookmarkItem::VXBookmarkItem() { VXRecord::ensureComponentDatabase(); }

std::shared_ptr<VXBookmarkItem> VXBookmarkItem::bookmarkItemWithName(const std::optional<std::string>& name,
                                                                     const std::optional<std::string>& url) {
    return bookmarkItemWithName(name, url, 0);
}

std::shared_ptr<VXBookmarkItem> VXBookmarkItem::bookmarkItemWithName(const std::optional<std::string>& name,
                                                                     const std::optional<std::string>& url,
                                                                     int clickTimes) {
    if (!url || url->empty()) return nullptr;
    auto item = std::make_shared<VXBookmarkItem>();
    // The fallback happens once, here: a later setUrl does not change a name that was taken from
    // the address.
    item->setName(name && !name->empty() ? *name : *url);
    item->setUrl(*url);
    item->setClickTimes(clickTimes);
    return item;
}

std::string VXBookmarkItem::name() const {
    // The getters return copies made under the lock, so no caller holds a reference that a setter
    // could change. The mutex is not recursive: code that holds it must not call another accessor.
    std::lock_guard<std::mutex> guard(_lock);
    return _name;
}
void VXBookmarkItem::setName(std::string name) {
    std::lock_guard<std::mutex> guard(_lock);
    _name = std::move(name);
}
std::string VXBookmarkItem::url() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _url;
}
void VXBookmarkItem::setUrl(std::string url) {
    std::lock_guard<std::mutex> guard(_lock);
    _url = std::move(url);
}
int VXBookmarkItem::clickTimes() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _clickTimes;
}
void VXBookmarkItem::setClickTimes(int clickTimes) {
    std::lock_guard<std::mutex> guard(_lock);
    _clickTimes = normalizedCount(clickTimes);
}

// Reading and writing go through the public accessors, which brings the lock and the count rule to
// loaded rows too: a stored −3 comes back as 0.
std::vector<platform::PersistentObject::Property> VXBookmarkItem::storedProperties() const {
    using P = platform::PersistentObject;
    return {
        {"name", P::Kind::Text,
         [](const P& o) -> StoredValue { return static_cast<const VXBookmarkItem&>(o).name(); },
         [](P& o, const StoredValue& v) { static_cast<VXBookmarkItem&>(o).setName(textFrom(v)); }},
        {"url", P::Kind::Text,
         [](const P& o) -> StoredValue { return static_cast<const VXBookmarkItem&>(o).url(); },
         [](P& o, const StoredValue& v) { static_cast<VXBookmarkItem&>(o).setUrl(textFrom(v)); }},
        {"clickTimes", P::Kind::Integer,
         [](const P& o) -> StoredValue {
             return static_cast<std::int64_t>(static_cast<const VXBookmarkItem&>(o).clickTimes());
         },
         [](P& o, const StoredValue& v) { static_cast<VXBookmarkItem&>(o).setClickTimes(integerFrom(v)); }},
    };
}

int VXBookmarkItem::compareClickTimes(const VXBookmarkItem* other) const {
    if (!other) return 0;
    // Each count is read under its own lock and the two locks are never held together, so opposite
    // comparisons on two threads cannot block each other. With 5 against 3 the result is −1, which
    // puts the larger count first.
    const int mine = clickTimes();
    const int theirs = other->clickTimes();
    if (mine > theirs) return -1;
    if (mine == theirs) return 0;
    return 1;
}

std::string VXBookmarkItem::description() const {
    return platform::stringWithFormat(
        "%@, name:%@, url:%@, clicktimes:%d\n",
        platform::stringWithFormat("<VXBookmarkItem pk=%lld>", static_cast<long long>(pk())), name(), url(),
        clickTimes());
}

std::string VXBookmarkItem4Migration::sqliteFilePath() {
    const std::string databasePath = VXRecord::databasePath();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // file name. "/a/b.db" gives "b.db".
    const std::string fileName = databasePath.substr(databasePath.find_last_of('/') + 1);
    return VXPath::cachesPath() + platform::stringWithFormat("/VexoPlayer/%@", fileName);
}

bool VXBookmarkItem4Migration::sqliteFileExist() {
    return platform::FileManager::defaultManager()->fileExistsAtPath(sqliteFilePath());
}

platform::SQLiteDatabase* VXBookmarkItem4Migration::database() {
    auto handle = platform::Singletons::get<MigrationHandle>();
    std::lock_guard<std::mutex> guard(handle->mutex);
    // A failed opening leaves the handle empty, so the next call tries again. The handle keeps
    // ownership: the returned pointer is valid until closeSqlite.
    if (!handle->db) {
        std::string error;
        handle->db = platform::SQLiteDatabase::openReadOnly(sqliteFilePath(), &error);
        if (!handle->db) kLog.error("cannot open the older bookmark file: {}", error);
    }
    return handle->db.get();
}

void VXBookmarkItem4Migration::closeSqlite() {
    auto handle = platform::Singletons::get<MigrationHandle>();
    std::lock_guard<std::mutex> guard(handle->mutex);
    handle->db.reset();
}

void VXBookmarkItem4Migration::doMigration() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults->boolForKey(kMigrationKey)) return;
    if (!sqliteFileExist()) return;
    platform::SQLiteDatabase* db = database();
    if (!db) return;
    const std::string table = tableNameForClass(VXBookmarkItem().className());
    // The column order here fixes the indexes 0, 1 and 2 read in the loop below.
    auto select =
        db->prepare("SELECT " + columnNameForProperty("name") + ", " + columnNameForProperty("url") + ", " +
                    columnNameForProperty("clickTimes") + " FROM \"" + table + "\" ORDER BY pk");
    if (!select) {
        // A file without the table (or not a database at all) is left for the next run.
        kLog.error("cannot read the older bookmarks: {}", db->errorMessage());
        closeSqlite();
        return;
    }
    std::vector<std::shared_ptr<VXBookmarkItem>> copied;
    bool failed = false;
    while (select->step() == platform::SQLiteStatement::kRow) {
        auto item = bookmarkItemWithName(select->columnText(0), select->columnText(1),
                                         static_cast<int>(select->columnInt64(2)));
        // A row without an address is skipped and does not count as a failure, so it cannot hold
        // back the flag.
        if (!item) continue;
        if (item->save())
            copied.push_back(item);
        else
            failed = true;
    }
    closeSqlite();
    if (failed) {
        // The flag stays unset so that the bookmarks are not lost; the next run copies every row again,
        // so the copies of this run are taken out first or they would be stored twice.
        kLog.error("the older bookmarks could not all be copied ({} copied, taken out again)", copied.size());
        for (const auto& item : copied)
            if (!item->deleteObject()) kLog.error("cannot take out the copied bookmark {}", item->url());
        return;
    }
    kLog.info("copied {} older bookmarks", copied.size());
    // Reached only when no save failed; from then on doMigration returns at its first check.
    defaults->setBool(true, kMigrationKey);
    defaults->synchronize();
}

}  // namespace vexo
