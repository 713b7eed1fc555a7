#pragma once
// The uploaded bookmark database as far as the bookmarks need it until the cloud sync is built: the cloud
// rows last pushed for upload, kept in memory, and read back as the rows of a download.
#include <mutex>
#include <vector>

#include "platform/base/Value.h"

namespace browser {

class SqliteAssist {
public:
    // Empties the table and fills it with the row records.
    void pushLocalDataToDB(const std::vector<platform::Value>& records);
    std::vector<platform::Value> getAllBookmarks() const;
    void deleteFavTableContent();

private:
    struct Table;
    static Table& table();
};

}  // namespace browser
