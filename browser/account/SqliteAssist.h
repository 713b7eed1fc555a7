#pragma once
// The cloud bookmark upload database "netBookmark.sqlite": the bookmark rows of "tb_fav" (read back by
// column position, the column order is the service's file format) and the settings rows of "tb_misc".
// Every operation opens and closes the file itself; rewrites and the upload's read take one lock, so an
// upload never reads a half-written file.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
class SQLiteDatabase;
}

namespace browser {

// The lock every writer of the upload database file and the upload's read of it take.
std::mutex& netBookmarkFileLock();

class SqliteAssist {
public:
    // The file in the services manager's cache folder.
    SqliteAssist();
    explicit SqliteAssist(std::string path);
    ~SqliteAssist();

    bool open();
    void close();

    // Replaces the rows of "tb_fav" in one transaction; a missing file is created first, a file without
    // "tb_fav" gets nothing. A row that cannot be written is logged and left out; false, with the file as it
    // was, when the transaction fails.
    bool pushLocalDataToDB(const std::vector<platform::Value>& records);
    std::vector<platform::Value> getAllBookmarks();
    // The number of rows that are not folders; 0 when the file cannot be read.
    int calculateFavCount();
    bool deleteFavTableContent();

    // Creates the file with both tables and the settings rows when it does not exist (and closes it); an
    // existing file is opened and left open as it is.
    bool initializeDB();
    bool insertOneFavItem(const platform::Value& row);
    bool updateMiscItem(const std::string& key, const std::string& value);

    const std::string& path() const { return _path; }

private:
    bool createFavTable();
    bool createMiscTable();
    bool setMiscDefaultValue();
    bool insertOneMiscValue(const std::string& value, const std::string& key, const std::string& reserved);
    bool hasTable(const char* name);
    // Inserts the rows on the open connection; a row that fails is logged and the next one goes on. The
    // number of rows that failed, or -1 when the insert cannot be prepared.
    int insertItems(const std::vector<platform::Value>& rows);

    std::string _path;
    std::unique_ptr<platform::SQLiteDatabase> _db;
};

}  // namespace browser
