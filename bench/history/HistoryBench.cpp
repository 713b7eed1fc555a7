// The history store at 10,000, 50,000 and 100,000 rows: one recorded visit (the day's lookup, the insert
// and the collection count) and one suggestion query (LIKE over title and address, five most visited),
// each against an FTS5 trigram table over the same rows; the channel catalogue's rewrite of 500 channels
// in one transaction against one commit per insert; loading and ranking 200 most-visited entries with 50
// visit records each. run.sh times the same statements with the sqlite3 program.
//   bench_history [benchmark flags]   (the databases stay in /tmp/kesu-bench-history-*/ for run.sh)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/Json.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"

namespace {

// Stays empty until setUpHome has run, and every store and channel path is built from it, so each
// benchmark calls setUpHome, directly or through hostOn, before it uses a path.
std::string root;

// The static initialiser runs the lambda once per process. Later calls return at once and keep the
// same folder, which lets one benchmark reuse a store that another has prepared.
void setUpHome() {
    static bool done = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both lead to /tmp. mkdtemp replaces the six X's in place,
        // so the pattern has to be a writable string, and it holds the real folder name
        // afterwards.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesu-bench-history-XXXXXX";
        if (mkdtemp(pattern.data())) root = pattern;
        platform::setHomeDirectory(root + "/home");
        platform::RunLoop::main();
        return true;
    }();
    (void)done;
}

// Blocks until the normal-priority queue is empty. Called inside a timed loop, it makes the work
// queued there count towards the iteration that caused it. With no queue it returns at once.
void waitForQueue() {
    if (auto queue = browser::LMQueueServer::sharedInstance()->operationQueueForPriority(
            browser::LMQueuePriorityNormal))
        queue->waitUntilAllOperationsAreFinished();
}

// A hidden cache folder holding both history databases with `rows` visits of rows / 4 addresses.
std::string prepareStore(int rows) {
    std::string folder = root + "/rows" + std::to_string(rows);
    auto fm = platform::FileManager::defaultManager();
    // The presence of history.v1 marks the folder as prepared. Benchmarks with the same row count
    // therefore share one store, along with whatever an earlier one has added to it.
    if (!fm->fileExistsAtPath(folder + "/history.v1")) {
        fm->createDirectoryAtPath(folder, true);
        for (const char* name : {"history", "history_collection"})
            fm->copyItemAtPath(platform::Bundle::mainBundle()->pathForResource(name, "v1"),
                               folder + "/" + name + ".v1");
        auto history = platform::SQLiteDatabase::open(folder + "/history.v1", false);
        auto collection = platform::SQLiteDatabase::open(folder + "/history_collection.v1", false);
        // One transaction on each database covers the whole fill. Without them SQLite would commit
        // after each insert, and preparing 100,000 rows would take far longer.
        history->execute("BEGIN");
        collection->execute("BEGIN");
        auto insert = history->prepare(
            "INSERT INTO history(title, href, host, date, domain) VALUES(?1, ?2, ?3, ?4, ?5)");
        auto count = collection->prepare(
            "INSERT INTO history(title, href, host, date, domain, count) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        for (int i = 0; i < rows; ++i) {
            // Each address gets four visits: with 10,000 rows there are 2,500 sites, so rows 3,
            // 2,503, 5,003 and 7,503 all belong to site 3.
            int site = i % (rows / 4);
            std::string host = "site" + std::to_string(site) + ".example";
            std::string href = "http://" + host + "/page/" + std::to_string(site);
            std::string title = "Page " + std::to_string(site) + " of the example sites";
            insert->reset();
            insert->bindText(1, title);
            insert->bindText(2, href);
            insert->bindText(3, host);
            // Visits lie one minute apart, so a higher row number is a later visit.
            insert->bindDouble(4, 1700000000.0 + i * 60);
            insert->bindText(5, host);
            insert->step();
            // During the first quarter of the rows, site equals i, so this branch adds each
            // address to the collection exactly once.
            if (i < rows / 4) {
                count->reset();
                count->bindText(1, title);
                count->bindText(2, href);
                count->bindText(3, host);
                count->bindDouble(4, 1700000000.0 + i * 60);
                count->bindText(5, host);
                // Gives repeatable, scattered counts from 1 to 97, so that ordering by count has
                // real work to do. Row 0 gets 1, row 1 gets 1 + 7919 % 97 = 63, and row 2 gets 28.
                count->bindInt64(6, 1 + (i * 7919) % 97);
                count->step();
            }
        }
        // With the dot, reset releases the statement object itself; insert->reset() in the loop
        // merely rewinds the statement for the next row. Both statements are gone before their
        // transactions are committed.
        insert.reset();
        count.reset();
        // The index is filled after the collection rows exist and takes their id as its rowid.
        // BM_SuggestionQueryTrigram depends on that equality to join a match back to its row.
        collection->execute(
            "CREATE VIRTUAL TABLE history_fts USING fts5(title, href, tokenize='trigram');"
            "INSERT INTO history_fts(rowid, title, href) SELECT id, title, href FROM history;");
        history->execute("COMMIT");
        collection->execute("COMMIT");
    }
    return folder;
}

std::shared_ptr<browser::LMWebHost> hostOn(int rows) {
    setUpHome();
    std::string folder = prepareStore(rows);
    // The shared objects are replaced only when the folder changes. The queue is drained first, so
    // that no queued operation is still running during the reset, and the path is set afterwards,
    // on the helper that the new host will see. A host obtained before a switch should not be used
    // after it.
    if (browser::LMHelper::sharedInstance()->hiddenCachePath() != folder) {
        waitForQueue();
        platform::Singletons::resetAll();
        browser::LMHelper::sharedInstance()->setHiddenCachePath(folder);
    }
    return browser::LMWebHost::sharedInstance();
}

void BM_AddHistory(benchmark::State& state) {
    auto host = hostOn(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        browser::LMHistoryItem item;
        // Cycles through sites 0 to 999 with the same address format as prepareStore. Even the
        // smallest store has 2,500 addresses, so these visits meet addresses that are already
        // stored.
        int site = i++ % 1000;
        item.href = "http://site" + std::to_string(site) + ".example/page/" + std::to_string(site);
        item.title = "Visited";
        host->addHistory(item);
        // Waiting in each iteration ties the measured time to one visit and keeps operations from
        // piling up on the queue.
        waitForQueue();
    }
}
BENCHMARK(BM_AddHistory)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

struct Discard : browser::LMWebHostHistoryDelegate {};

void BM_SuggestionQuery(benchmark::State& state) {
    auto host = hostOn(static_cast<int>(state.range(0)));
    auto delegate = std::make_shared<Discard>();
    for (auto _ : state) {
        // The text also matches longer site numbers. Among the 2,500 sites of the smallest store
        // it fits site42 and site420 to site429, eleven addresses; the larger stores add site4200
        // to site4299, which makes 111.
        host->historiesContain("site42", delegate);
        // The queue is drained before the run loop, so that anything the query posts to the main
        // thread is handled in the same iteration instead of spilling into the next.
        waitForQueue();
        platform::RunLoop::main().runPending();
    }
    platform::RunLoop::main().runPending();
}
BENCHMARK(BM_SuggestionQuery)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same five answers from an FTS5 trigram index (the collection's rows joined for their counts).
void BM_SuggestionQueryTrigram(benchmark::State& state) {
    // Has to come before prepareStore, which builds its folder from root. This benchmark opens its
    // own connection and leaves the shared host and its current folder alone.
    setUpHome();
    std::string folder = prepareStore(static_cast<int>(state.range(0)));
    auto db = platform::SQLiteDatabase::open(folder + "/history_collection.v1", false);
    for (auto _ : state) {
        // Preparing inside the loop makes compiling the SQL part of each measured query. The limit
        // applies after sorting by count, so all matching rows are joined before five are kept.
        auto statement = db->prepare(
            "SELECT h.id, h.title, h.href, h.host, h.date, h.domain, h.count FROM history_fts f JOIN history "
            "h ON "
            "h.id = f.rowid WHERE history_fts MATCH ?1 ORDER BY h.count DESC LIMIT 5");
        // The inner double quotes make the text one FTS5 string. With the trigram tokenizer it is
        // looked up as sit, ite, te4 and e42 in sequence, which finds it anywhere inside a word; a
        // text shorter than three characters would match nothing.
        statement->bindText(1, "\"site42\"");
        int rows = 0;
        while (statement->step() == platform::SQLiteStatement::kRow) ++rows;
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_SuggestionQueryTrigram)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Builds the reply as text and parses it once, outside the timed loop. The comma goes before each
// entry except the first, so zero channels still give a valid empty array.
platform::Value catalogueReply(int channels) {
    std::string entries;
    for (int i = 0; i < channels; ++i)
        entries += std::string(i ? "," : "") + "{\"channel\":\"k" + std::to_string(i) +
                   "\",\"type\":1,\"title\":\"Channel\",\"desc\":\"About "
                   "it\",\"image\":\"\",\"pinyin\":\"pin|yin\"}";
    return *platform::Json::parse(
        "{\"response\":1,\"version\":\"9\",\"category\":[{\"name\":\"all\",\"entry\":[" + entries + "]}]}");
}

// The store's rewrite of 500 channels (one transaction).
void BM_CatalogueRewriteOneTransaction(benchmark::State& state) {
    setUpHome();
    // Pending work is finished before the shared objects are reset, and the new folder is set
    // before the channel store is first requested. A later hostOn sees that the path differs from
    // its own and switches back.
    waitForQueue();
    platform::Singletons::resetAll();
    browser::LMHelper::sharedInstance()->setHiddenCachePath(root + "/channels");
    platform::FileManager::defaultManager()->createDirectoryAtPath(root + "/channels", true);
    auto store = browser::StartViewDataCache::sharedCacheManager();
    store->initChannelList();
    platform::Value reply = catalogueReply(500);
    for (auto _ : state) {
        store->cacheChannelList(reply, browser::kChannelTypeAll, nullptr);
        // Keeps the timer running until the store has finished the rewrite, not just until the
        // request has been accepted.
        store->waitUntilIdle();
    }
}
BENCHMARK(BM_CatalogueRewriteOneTransaction)->Unit(benchmark::kMillisecond);

// The same rows with one commit per insert, as a rewrite without a transaction writes them.
void BM_CatalogueRewriteCommitPerInsert(benchmark::State& state) {
    setUpHome();
    std::string path = root + "/per-insert.sqlite";
    // The benchmark library may call this function several times while it settles the iteration
    // count, so each call starts from a fresh copy of the bundled database.
    std::filesystem::remove(path);
    platform::FileManager::defaultManager()->copyItemAtPath(
        platform::Bundle::mainBundle()->pathForResource("startview_reader", "sqlite",
                                                        "StartViewResources.bundle/Misc"),
        path);
    auto db = platform::SQLiteDatabase::open(path, false);
    for (auto _ : state) {
        // No BEGIN is issued, so SQLite commits the delete and each insert separately: 501 commits
        // per iteration.
        db->execute("delete from channellist");
        for (int i = 0; i < 500; ++i) {
            auto statement = db->prepare(
                "insert into channellist (channel, type, title, desc, image, category, selected, pinyin, "
                "classification) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            statement->bindText(1, "k" + std::to_string(i));
            statement->bindInt64(2, 1);
            statement->bindText(3, "Channel");
            statement->bindText(4, "About it");
            statement->bindNull(5);
            statement->bindText(6, "all");
            statement->bindNull(7);
            statement->bindText(8, "pin|yin");
            statement->bindInt64(9, 17);
            statement->step();
        }
    }
}
BENCHMARK(BM_CatalogueRewriteCommitPerInsert)->Unit(benchmark::kMillisecond);

struct Ranked : browser::LMWebHostMostVisitDelegate {
    std::size_t count = 0;
    void onMostVisitLoaded(const std::vector<browser::LMMostVisitItem>& items) override {
        count = items.size();
    }
};

// 200 entries with 50 visit records each: read, weighed, sorted, duplicates dropped.
void BM_MostVisitedLoadAndRank(benchmark::State& state) {
    auto host = hostOn(10000);
    std::vector<platform::Value> entries;
    double now = platform::WallClock::now().timeIntervalSince1970();
    for (int e = 0; e < 200; ++e) {
        browser::LMMostVisitItem item;
        item.href = "http://site" + std::to_string(e) + ".example/";
        item.host = "site" + std::to_string(e) + ".example";
        item.latestTime = platform::Date(now - e * 3600);
        // Records are an hour apart and no two entries share an hour: entry 2 covers 100 to 149
        // hours ago, and entry 199 ends 9,999 hours ago. The ranking thus has to weigh a wide
        // range of ages.
        for (int r = 0; r < 50; ++r)
            item.visitsHis.push_back({platform::Date(now - (e * 50 + r) * 3600.0), 1});
        entries.push_back(item.serialize());
    }
    // The list is stored once before the loop, so an iteration covers loading and ranking but not
    // writing.
    browser::LMWebHost::writeMostVisitList(entries);
    auto ranked = std::make_shared<Ranked>();
    for (auto _ : state) {
        host->loadMostVisits(ranked);
        waitForQueue();
        platform::RunLoop::main().runPending();
    }
    platform::RunLoop::main().runPending();
}
BENCHMARK(BM_MostVisitedLoadAndRank)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
