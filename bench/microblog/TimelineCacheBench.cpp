// Appending a page of posts to the timeline cache's "reader.sqlite", against the sqlite3 program inserting
// the same rows into the same schema in one transaction.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/microblog/DataCache.h"
#include "platform/foundation/Bundle.h"

namespace fs = std::filesystem;
using namespace microblog;

namespace {

// The content depends on the index alone, so both benchmarks insert identical rows for the same
// count.
WeiboMessageList posts(int count) {
    WeiboMessageList list;
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<WeiboMessage>();
        m->weibo_id = std::to_string(3500000000000000LL + i);
        auto profile = std::make_shared<WeiboUserProfile>();
        // Forty authors take turns: posts 0, 40 and 80 share one name and one avatar address.
        profile->name = "作者 " + std::to_string(i % 40);
        profile->profile_image_url = "http://img.example/avatar/" + std::to_string(i % 40) + ".jpg";
        m->profile = profile;
        m->setText("今天的微博 number " + std::to_string(i) + " http://t.example/" + std::to_string(i) + " more words");
        m->created_date = "Tue May 31 17:46:55 +0800 2011";
        // Posts 0, 3, 6 and so on get a thumbnail; the rest leave the field unset.
        if (i % 3 == 0) m->setThumbnail_pic("http://img.example/t/" + std::to_string(i) + ".jpg");
        list.push_back(m);
    }
    return list;
}

// Turns a text into an SQL literal. An unset text becomes NULL while an empty one becomes '', and
// a single quote is doubled, so it's becomes 'it''s'.
std::string quoted(const OptionalText& text) {
    if (!text) return "NULL";
    std::string out = "'";
    for (char c : *text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string insertScript(const WeiboMessageList& list) {
    // BEGIN here and COMMIT at the end make the whole page one transaction; otherwise the sqlite3
    // program would commit after each row.
    std::string sql = "BEGIN;\n";
    for (const auto& m : list) {
        sql += "insert into timeline (weibo_id, username, user_icon, text, created_date, SinaWeiBoMessageType, "
               "thumbnail_pic_url, link_url) values(" +
               quoted(m->weibo_id) + "," + quoted(m->profile->name) + "," + quoted(m->profile->profile_image_url) +
               "," + quoted(m->text()) + "," + quoted(m->created_date) + ",100," + quoted(m->thumbnail_pic()) + "," +
               quoted(m->link_url) + ");\n";
    }
    return sql + "COMMIT;\n";
}

// Owns a temporary folder and deletes it with its contents when the benchmark function returns.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kesu-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string path;
};

void BM_CacheAppend(benchmark::State& state) {
    const WeiboMessageList list = posts(static_cast<int>(state.range(0)));
    Folder folder;
    for (auto _ : state) {
        // Deleting the old database and creating the cache happen with the timer stopped, so each
        // iteration appends to an empty timeline and set-up is not counted.
        state.PauseTiming();
        fs::remove(folder.path + "/reader.sqlite");
        auto cache = std::make_shared<DataCache>(folder.path, folder.path + "/none.plist");
        state.ResumeTiming();
        cache->appendWeibo(0, list, WeiboMessage::kHomeTimeline, "0", std::nullopt);
        // The append may still be running as a job when the call returns; waiting brings its
        // database work into the measured time.
        cache->waitUntilJobsFinished();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sqlite3Program(benchmark::State& state) {
    const WeiboMessageList list = posts(static_cast<int>(state.range(0)));
    Folder folder;
    const std::string script = folder.path + "/insert.sql";
    std::ofstream(script) << insertScript(list);
    const std::string schema =
        platform::Bundle::mainBundle()->pathForResource("reader.sql", "", "ReaderLibraryResources.bundle/database");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(folder.path + "/reader.sqlite");
        // Creates the empty database from the bundled schema while the timer is stopped, so the
        // timed command has just the rows to insert.
        std::system(("sqlite3 '" + folder.path + "/reader.sqlite' < '" + schema + "'").c_str());
        state.ResumeTiming();
        // std::system returns when the command has ended. The figure therefore includes starting a
        // shell and the sqlite3 process, which weighs more at 50 rows than at 500.
        std::system(("sqlite3 '" + folder.path + "/reader.sqlite' < '" + script + "'").c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Wall-clock time is needed because work done on job threads or in a child process does not show
// in the CPU time of the benchmark's own thread.
BENCHMARK(BM_CacheAppend)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3Program)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
