#pragma once
// The bookmark store: both bookmark trees in one SQLite file, the local tree in "tb_local_fav" and the cloud
// tree in "tb_net_fav". It turns components into row records and back and knows nothing of a folder's
// contents beyond each row's parent id. Every operation opens the file and closes it when done; one lock
// serialises them, so the main thread and the manager's queue never share the connection at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
class SQLiteDatabase;
}

namespace browser {

class BookmarkComponent;
class BookmarkComposite;

inline constexpr const char* kLocalFavTable = "tb_local_fav";
inline constexpr const char* kNetFavTable = "tb_net_fav";

// A row record: a dictionary under the column names "id", "parent_id", "is_folder", "title", "url", "pos",
// "create_time", "last_modify_time", "is_best", "reserved". Typed when built from a component; every value
// text when read from a table. Times are milliseconds since 1970.
using BookmarkRecord = platform::Value;

class LMBookMarkDataBase {
public:
    using Components = std::vector<std::shared_ptr<BookmarkComponent>>;
    // Links freshly read components into their tree (the bookmark manager's setBookmarkRelation).
    using RelationHandler = std::function<void(const Components&)>;

    // Keeps the path and creates the file with both tables when it is missing.
    static std::shared_ptr<LMBookMarkDataBase> create(const std::string& path, RelationHandler relation = {});
    ~LMBookMarkDataBase();

    const std::string& dbPath() const { return _dbPath; }

    // YES when the file opened; a new file gets both tables.
    bool initializeBookmarkDB();
    bool createTable(const std::string& table);
    bool createLocalFavTable() { return createTable(kLocalFavTable); }
    bool createNetFavTable() { return createTable(kNetFavTable); }
    bool open();
    void close();

    // The table follows the component's class.
    void insertBookmarkItem(const BookmarkComponent& component);
    void updateBookmarkItem(const BookmarkComponent& component);
    void deleteBookmarkItem(const BookmarkComponent& component);
    void insertOneFavItem(const BookmarkRecord& record, const std::string& table);
    void updateOneFavItem(const BookmarkRecord& record, const std::string& table);
    void deleteOneFavItem(const BookmarkRecord& record, const std::string& table);

    // Removes every row below the folder: its bookmarks, its sub-folders and their contents (the folder's
    // own row stays).
    void deleteBookmarksInFolder(const BookmarkComposite& folder);
    void deleteForFolderID(std::int64_t folderID, const std::string& table);

    // Type 1 is the cloud table; any other the local one.
    void deleteAllBookmarkForType(int type);
    void deleteAllDataForTable(const std::string& table);
    std::vector<BookmarkRecord> selectAllBookmarksForType(int type);

    Components fetchLocalBookmarks() { return bookmarkComponentsFromArray(selectAllBookmarksForType(0), 0); }
    Components fetchServerBookmarks() { return bookmarkComponentsFromArray(selectAllBookmarksForType(1), 1); }
    // Components in record order, handed to the relation handler before they are returned.
    Components bookmarkComponentsFromArray(const std::vector<BookmarkRecord>& records, int type);

    // Bulk insert in one exclusive transaction: records whose insert fails are logged and skipped, the
    // others are committed. An empty list opens nothing.
    void setBookmarks(const std::vector<BookmarkRecord>& records, const std::string& table);

    static BookmarkRecord dictForBookmarkComponent(const BookmarkComponent& component);
    static std::shared_ptr<BookmarkComponent> bookmarkForDict(const BookmarkRecord& record, int type);
    static std::string tableForType(int type) { return type == 1 ? kNetFavTable : kLocalFavTable; }

private:
    LMBookMarkDataBase(std::string path, RelationHandler relation);
    void createItems(const std::vector<BookmarkRecord>& records, const std::string& table);
    void deleteItemsInFolderID(std::int64_t folderID, const std::string& table);

    std::unique_ptr<platform::SQLiteDatabase> _bookmarkDB;
    std::string _dbPath;
    RelationHandler _relation;
    std::recursive_mutex _lock;
};

}  // namespace browser
