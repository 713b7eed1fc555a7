#pragma once
// The browser's visit-history database: its own file "<process name, no blanks, lower
// case>VisitHistory.sqlite3" in the component's data folder, opened with UTF-8 text and automatic vacuum,
// with its own key counter. Every record class derived from SQLiteVisitHistoryObeject is stored there instead
// of the default store.
#include <memory>
#include <string>

#include "platform/foundation/PersistentObject.h"

namespace vexo {

class SQLiteVisitHistoryManager {
public:
    // The one instance, made on first use (reset with the singletons).
    static std::shared_ptr<SQLiteVisitHistoryManager> sharedSQLiteVisitHistoryManager();

    // "<process name without blanks, lower case>VisitHistory.sqlite3", worked out once.
    const std::string& databaseName() const { return _databaseName; }
    // The data folder joined with the name.
    std::string databaseFilePath() const;
    // The store over that file (opened on its first use).
    std::shared_ptr<platform::PersistentStore> database();

    SQLiteVisitHistoryManager();

private:
    std::string _databaseName;
    std::shared_ptr<platform::PersistentStore> _store;
};

// The base of the records kept in the visit-history database: records read from it keep it as their
// store, and new records are given it when they are made (not in the constructor, which runs for every
// row read and would look the folder up each time).
class SQLiteVisitHistoryObeject : public platform::PersistentObject {
public:
    // The visit-history store.
    static std::shared_ptr<platform::PersistentStore> database();
};

}  // namespace vexo
