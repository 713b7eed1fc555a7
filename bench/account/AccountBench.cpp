// One cloud edit with 5,000 cloud bookmarks: the upload database's rows replaced in one transaction, then
// the upload body made of the file (zlib at the default level) and its MD5. run.sh times the sqlite3
// program replacing the same rows in one transaction, then gzip -6 and md5sum over the file.
//   bench_account [benchmark flags]   (the database and its SQL stay in $TMPDIR/kesu-bench-account-*/)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "browser/account/BookmarkSyncActions.h"
#include "browser/account/SqliteAssist.h"
#include "platform/base/Digest.h"
#include "platform/foundation/FileManager.h"

namespace {

std::string root;

std::vector<platform::Value> rows(int count) {
    std::vector<platform::Value> list;
    for (int i = 1; i <= count; ++i) {
        bool folder = i % 25 == 1;
        list.push_back(platform::Value::dictionary(
            {{"id", static_cast<long long>(i)},
             {"parent_id", folder ? 0LL : static_cast<long long>(i - (i - 1) % 25)},
             {"is_folder", folder},
             {"title", "Bookmark number " + std::to_string(i) + " of the cloud tree"},
             {"url", folder ? std::string() : "http://site" + std::to_string(i) + ".example/page/" + std::to_string(i)},
             {"pos", static_cast<long long>(i % 25)},
             {"create_time", 1700000000000.0 + i},
             {"last_modify_time", 1700000000000.0 + i},
             {"is_best", 0},
             {"reserved", 0}}));
    }
    return list;
}

// The same rows as SQL for the sqlite3 program.
void writeSQL(const std::vector<platform::Value>& list, const std::string& path) {
    std::ofstream out(path);
    out << "BEGIN EXCLUSIVE TRANSACTION;\nDELETE FROM tb_fav;\n";
    for (const auto& r : list)
        out << "INSERT INTO tb_fav (id,parent_id,is_folder,title,url,pos,create_time,last_modify_time,is_best,reserved) "
               "VALUES("
            << r["id"].integerValue() << "," << r["parent_id"].integerValue() << "," << (r["is_folder"].boolValue() ? 1 : 0)
            << ",'" << r["title"].stringValue() << "','" << r["url"].stringValue() << "'," << r["pos"].integerValue()
            << "," << static_cast<long long>(r["create_time"].doubleValue()) << ","
            << static_cast<long long>(r["last_modify_time"].doubleValue()) << ",0,0);\n";
    out << "COMMIT TRANSACTION;\n";
}

void BM_CloudEditRewriteAndBody(benchmark::State& state) {
    if (root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesu-bench-account-XXXXXX";
        if (mkdtemp(pattern.data())) root = pattern;
    }
    auto list = rows(static_cast<int>(state.range(0)));
    std::string path = root + "/netBookmark.sqlite";
    writeSQL(list, root + "/rows.sql");
    browser::SqliteAssist(path).pushLocalDataToDB(list);
    std::size_t bodyLength = 0;
    for (auto _ : state) {
        browser::SqliteAssist(path).pushLocalDataToDB(list);
        auto file = platform::FileManager::contentsAtPath(path);
        auto body = browser::encodeDatabaseBody(*file);
        auto digest = platform::Digest::hex(platform::DigestAlgorithm::MD5, body);
        benchmark::DoNotOptimize(digest);
        bodyLength = body.length();
    }
    state.counters["body_bytes"] = static_cast<double>(bodyLength);
}
BENCHMARK(BM_CloudEditRewriteAndBody)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
