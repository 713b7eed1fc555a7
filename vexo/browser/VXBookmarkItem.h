#pragma once
// A bookmark: title, address and how often it was opened, stored in "v_x_bookmark_item" of the component's
// default database. The count −1 marks a test entry; any other negative count is stored as 0.
// VXBookmarkItem4Migration reads the bookmarks of the older database file, read-only, and copies them once.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/PersistentObject.h"

namespace platform {
class SQLiteDatabase;
}

namespace vexo {

class VXBookmarkItem : public platform::PersistentObject {
public:
    // A new unsaved bookmark counted 0; nothing when the address is absent or empty. An absent or empty
    // name becomes the address.
    static std::shared_ptr<VXBookmarkItem> bookmarkItemWithName(const std::optional<std::string>& name,
                                                                const std::optional<std::string>& url);
    static std::shared_ptr<VXBookmarkItem> bookmarkItemWithName(const std::optional<std::string>& name,
                                                                const std::optional<std::string>& url,
                                                                int clickTimes);
    VXBookmarkItem();

    std::string className() const override { return "VXBookmarkItem"; }
    std::vector<Property> storedProperties() const override;

    std::string name() const;
    void setName(std::string name);
    std::string url() const;
    void setUrl(std::string url);
    int clickTimes() const;
    // −1 stays −1; any other negative count becomes 0.
    void setClickTimes(int clickTimes);

    // <0 when this bookmark sorts first (the larger count), 0 when equal or `other` is no bookmark, >0 else.
    int compareClickTimes(const VXBookmarkItem* other) const;
    std::string description() const;

private:
    mutable std::mutex _lock;
    std::string _name, _url;
    int _clickTimes = 0;
};

class VXBookmarkItem4Migration : public VXBookmarkItem {
public:
    static constexpr const char* kMigrationKey = "BookmarkMigration";
    // The caches folder + "/VexoPlayer/" + the default database's file name.
    static std::string sqliteFilePath();
    static bool sqliteFileExist();
    // The older file opened read-only on first use; null when it cannot be opened.
    static platform::SQLiteDatabase* database();
    static void closeSqlite();
    // Copies every older bookmark with an address into the default database once per installation and
    // records that in the user defaults; stops quietly (to try again next time) when the older file is
    // missing or cannot be read.
    static void doMigration();
};

}  // namespace vexo
