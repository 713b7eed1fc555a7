#pragma once
// Shared set-up of the bookmark tests: the left panel's cache folder in the test's home, the manager's
// queue drained, and the store's rows read back through sqlite3's own connection.
#include <filesystem>
#include <string>
#include <vector>

#include "browser/bookmarks/BookmarkManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "tests/support/KesuTest.h"

namespace bookmarktest {

struct Row {
    long long id, parentId, isFolder, pos, createTime, lastModifyTime;
    std::string title, url;
};

class BookmarkTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        cacheDir_ = home() + "/Library/Caches/plugins/LMPluginLeftPanel";
        std::filesystem::create_directories(cacheDir_);
        browser::BookmarkManager::setLeftPanelCachePath(cacheDir_);
    }
    std::string dbPath() const { return cacheDir_ + "/Bookmark.sqlite"; }
    std::shared_ptr<browser::BookmarkManager> manager() { return browser::BookmarkManager::instance(); }
    // Lets the queued store work finish and its main-thread follow-ups run.
    void drain() {
        manager()->waitUntilQueueIsEmpty();
        platform::RunLoop::main().runPending();
    }
    // Rows of a table ordered by id.
    std::vector<Row> rows(const std::string& table) const {
        std::vector<Row> out;
        auto db = platform::SQLiteDatabase::openReadOnly(dbPath());
        if (!db) return out;
        auto st =
            db->prepare("SELECT id,parent_id,is_folder,pos,create_time,last_modify_time,title,url FROM " +
                        table + " ORDER BY id");
        while (st && st->step() == platform::SQLiteStatement::kRow)
            out.push_back({st->columnInt64(0), st->columnInt64(1), st->columnInt64(2), st->columnInt64(3),
                           st->columnInt64(4), st->columnInt64(5), st->columnText(6).value_or("<null>"),
                           st->columnText(7).value_or("<null>")});
        return out;
    }
    std::vector<long long> ids(const std::string& table) const {
        std::vector<long long> out;
        for (const auto& r : rows(table)) out.push_back(r.id);
        return out;
    }

private:
    std::string cacheDir_;
};

}  // namespace bookmarktest
