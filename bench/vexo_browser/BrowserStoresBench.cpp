// The component browser's stores on large inputs, driven by compare.sh:
//   --history HOME N          writes a visit history of N entries into HOME's history database
//   --lookups HOME URL TEXT R  loads the model, asks urlExists(URL) and filterWithString(TEXT), R times;
//                              prints the mean seconds of each and the answers
//   --bookmarks HOME N R      stores N bookmarks and reloads a bookmark list model R times; prints the mean
//                              seconds of one reload
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/Home.h"
#include "platform/foundation/Singletons.h"
#include "vexo/browser/BrowseHistoryModel.h"
#include "vexo/browser/VXWebBookmarkModel.h"
#include "vexo/recordmanager/VXRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

int writeHistory(const char* home, int count) {
    platform::setHomeDirectory(home);
    auto store = vexo::SQLiteVisitHistoryObeject::database();
    const bool ok = store->transaction([&] {
        for (int i = 0; i < count; ++i) {
            auto item = vexo::BrowseHistoryItem::itemWithName(
                "Page " + std::to_string(i),
                "http://site" + std::to_string(i % 977) + ".example/video/" + std::to_string(i));
            item->save();
        }
    });
    std::printf(
        "%s\n",
        vexo::SQLiteVisitHistoryManager::sharedSQLiteVisitHistoryManager()->databaseFilePath().c_str());
    return ok ? 0 : 1;
}

int lookups(const char* home, const std::string& url, const std::string& text, int repeat) {
    platform::setHomeDirectory(home);
    double load = 0, exists = 0, filter = 0;
    bool found = false;
    std::size_t matches = 0;
    for (int r = 0; r < repeat; ++r) {
        platform::Singletons::resetAll();
        platform::setHomeDirectory(home);
        auto t0 = Clock::now();
        auto model = vexo::BrowseHistoryModel::sharedBrowseHistoryModel();
        load += seconds(t0);
        t0 = Clock::now();
        found = model->urlExists(url);
        exists += seconds(t0);
        t0 = Clock::now();
        matches = model->filterWithString(text).size();
        filter += seconds(t0);
    }
    std::printf("%.6f %.6f %.6f %d %zu\n", load / repeat, exists / repeat, filter / repeat, found ? 1 : 0,
                matches);
    return 0;
}

int bookmarks(const char* home, int count, int repeat) {
    platform::setHomeDirectory(home);
    vexo::VXRecord::useComponentDatabase();
    platform::PersistentStore::defaultStore()->transaction([&] {
        for (int i = 0; i < count; ++i)
            vexo::VXBookmarkItem::bookmarkItemWithName(
                "Site " + std::to_string(i), "http://bookmark" + std::to_string(i) + ".example/", i % 50)
                ->save();
    });
    vexo::VXWebBookmarkModel model;
    auto t0 = Clock::now();
    for (int r = 0; r < repeat; ++r) {
        model.reloadData();
        (void)model.count();
    }
    std::printf("%.6f %zu\n", seconds(t0) / repeat, model.bookmarks().size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--history") == 0) return writeHistory(argv[2], std::atoi(argv[3]));
    if (argc == 6 && std::strcmp(argv[1], "--lookups") == 0)
        return lookups(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if (argc == 5 && std::strcmp(argv[1], "--bookmarks") == 0)
        return bookmarks(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: %s --history HOME N | --lookups HOME URL TEXT R | --bookmarks HOME N R\n",
                 argv[0]);
    return 2;
}
