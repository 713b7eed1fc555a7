/*
 * Works out where the visit history lives and hands out one cached store for it. Records reach
 * that store through the shared manager, whose file name is fixed at construction while the folder
 * is looked up on each call.
 */
#include "vexo/browser/SQLiteVisitHistoryManager.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/foundation/Singletons.h"
#include "vexo/foundation/FileManagerCategory.h"

namespace vexo {

std::shared_ptr<SQLiteVisitHistoryManager> SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager() {
    return platform::Singletons::get<SQLiteVisitHistoryManager>();
}

SQLiteVisitHistoryManager::SQLiteVisitHistoryManager() {
    // The cast to unsigned char matters because tolower is undefined for negative values; a
    // process named "My App" gives "myappVisitHistory.sqlite3".
    for (const char c : std::string(program_invocation_short_name))
        if (c != ' ') _databaseName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    _databaseName += "VisitHistory.sqlite3";
}

std::string SQLiteVisitHistoryManager::databaseFilePath() const {
    return FileManagerCategory::systemDataPath() + "/" + _databaseName;
}

std::shared_ptr<platform::PersistentStore> SQLiteVisitHistoryManager::database() {
    // The path follows the home folder, which tests change between cases.
    const std::string path = databaseFilePath();
    // An unchanged path returns the cached store; a changed one replaces it, though callers
    // holding the old one keep it alive.
    if (!_store || _store->path() != path)
        _store = std::make_shared<platform::PersistentStore>(
            path, "PRAGMA encoding = \"UTF-8\"; PRAGMA auto_vacuum = 1;");
    return _store;
}

std::shared_ptr<platform::PersistentStore> SQLiteVisitHistoryObeject::database() {
    return SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->database();
}

}  // namespace vexo
