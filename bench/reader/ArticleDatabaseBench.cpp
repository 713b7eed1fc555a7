// The article database at 100,000 rows over 50 channels: storing a 20-entry server answer, the first page
// of a channel (newest 20) and an older page (every row up to an id, which the page query leaves without
// limit). run.sh times the sqlite3 program on the same statements and prints the ratios.
//   bench_reader_database [--db PATH] [benchmark flags]   (PATH is made when missing and kept)
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "browser/reader/RSSDatabase.h"
#include "platform/base/Json.h"
#include "platform/foundation/SQLiteDatabase.h"

namespace {

constexpr int kChannels = 50;
constexpr int kPerChannel = 2000;
constexpr std::int64_t kBaseId = 4503599627370496;
std::string dbPath;

std::string entry(std::int64_t id, int index) {
    return "{\"contentid\":" + std::to_string(id) + ",\"pubdate\":" + std::to_string(1700000000 - index) +
           ",\"title\":\"Article " + std::to_string(index) + "\",\"description\":\"<p>" +
           std::string(600, 'x') + "</p>\",\"link\":\"http://127.0.0.1/a/" + std::to_string(id) +
           "\",\"author\":\"Source\",\"logo\":\"http://127.0.0.1/logo.png\",\"imagesOru\":\"http://127.0.0.1/"
           "p/" +
           std::to_string(id) + ".jpg||size:800*600\"}";
}

platform::Value answer(const std::string& channel, std::int64_t newest, int count) {
    std::string entries;
    for (int i = 0; i < count; ++i) entries += (i ? "," : "") + entry(newest - i, i);
    return *platform::Json::parse("{\"response\":1,\"channel\":\"" + channel + "\",\"entry\":[" + entries +
                                  "]}");
}

// The fixture's rows go in through a connection of our own in one transaction: the database stores each
// article of an answer by itself, which at 100,000 rows would make setting up take minutes.
void fill() {
    auto connection = platform::SQLiteDatabase::open(dbPath);
    if (!connection || !connection->execute("BEGIN")) return;
    auto insert = connection->prepare(
        "insert into tb_RssArticle (channel, pubTime, description, title, link, author, logo, contentid, "
        "images) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!insert) return;
    for (int c = 0; c < kChannels; ++c) {
        const platform::Value page = answer("ch" + std::to_string(c), kBaseId, kPerChannel);
        for (const platform::Value& e : *page["entry"].arrayValue()) {
            insert->reset();
            insert->bind(1, page["channel"].stringValue());
            insert->bind(2, e["pubdate"].integerValue());
            insert->bind(3, e["description"].stringValue());
            insert->bind(4, e["title"].stringValue());
            insert->bind(5, e["link"].stringValue());
            insert->bind(6, e["author"].stringValue());
            insert->bind(7, e["logo"].stringValue());
            insert->bind(8, e["contentid"].integerValue());
            insert->bind(9, e["imagesOru"].stringValue());
            insert->step();
        }
    }
    insert->reset();
    connection->execute("COMMIT");
}

std::shared_ptr<browser::RSSDatabase> database() {
    static std::shared_ptr<browser::RSSDatabase> db = [] {
        const bool fresh = !std::filesystem::exists(dbPath);
        auto opened = browser::RSSDatabase::open(dbPath);
        if (fresh) fill();
        return opened;
    }();
    return db;
}

struct Waiter : browser::RSSDatabaseDelegate {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t rows = 0;
    bool answered = false;
    void RSSDatabaseDidQueryData(
        browser::RSSDatabase&, const std::vector<std::shared_ptr<browser::ModelRSSArticle>>& list) override {
        std::lock_guard lock(mutex);
        rows = list.size();
        answered = true;
        done.notify_all();
    }
    void RSSDatabaseDidFailWithError(browser::RSSDatabase&, const platform::Error&) override {}
    std::size_t wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return answered; });
        answered = false;
        return rows;
    }
};

void BM_StoreAnswer(benchmark::State& state) {
    auto db = database();
    static std::int64_t next = kBaseId + 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        const auto page = answer("ch7", next += 20, 20);
        state.ResumeTiming();
        db->serializeRssArticles(page);
        db->waitUntilIdle();
    }
}

void query(benchmark::State& state, std::int64_t since, std::int64_t max) {
    auto db = database();
    auto waiter = std::make_shared<Waiter>();
    std::size_t rows = 0;
    for (auto _ : state) {
        db->getArticles("ch23", 20, since, max, waiter);
        rows = waiter->wait();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_FirstPage(benchmark::State& state) { query(state, 0, 0); }
// Older articles below the middle of the channel: a thousand rows, no limit.
void BM_OlderPage(benchmark::State& state) { query(state, 0, kBaseId - kPerChannel / 2); }

}  // namespace

BENCHMARK(BM_StoreAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderPage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    dbPath = (std::filesystem::temp_directory_path() / "bench-rssArticle.db").string();
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc) {
            dbPath = argv[++i];
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
