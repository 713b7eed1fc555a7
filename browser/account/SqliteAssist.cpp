#include "browser/account/SqliteAssist.h"

#include "platform/foundation/Singletons.h"

namespace browser {

struct SqliteAssist::Table {
    std::mutex lock;
    std::vector<platform::Value> rows;
};

SqliteAssist::Table& SqliteAssist::table() {
    static Table* t = [] {
        auto* made = new Table;
        platform::Singletons::addResetHook([made] {
            std::lock_guard guard(made->lock);
            made->rows.clear();
        });
        return made;
    }();
    return *t;
}

void SqliteAssist::pushLocalDataToDB(const std::vector<platform::Value>& records) {
    std::lock_guard guard(table().lock);
    table().rows = records;
}

std::vector<platform::Value> SqliteAssist::getAllBookmarks() const {
    std::lock_guard guard(table().lock);
    return table().rows;
}

void SqliteAssist::deleteFavTableContent() {
    std::lock_guard guard(table().lock);
    table().rows.clear();
}

}  // namespace browser
