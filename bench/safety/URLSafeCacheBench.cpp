// Main-thread time of one safety check answered from the result cache (5,000 white-list digests, a cache
// of 1,000 to 50,000 entries read from its file as the check does), against the same look-up in a hash
// set and in an SQLite table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <unordered_set>

#include "browser/safety/LMCheckURLSafeState.h"
#include "browser/safety/LMURLSafeFileManager.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"

namespace {

// `mkdtemp` replaces the X characters inside the buffer it is given, so the pattern must be
// writable, and the result is copied before the buffer goes away. Each call makes a new directory;
// a failure gives an empty string.
std::string freshHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesu-bench-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string key(long long i) { return "site" + std::to_string(i) + ".test/page"; }

// A home with a white list of 5,000 digests and a cache of `entries` fresh verdicts.
void prepare(long long entries) {
    // Singletons are dropped before the home changes, so that objects made for the previous cache
    // size are not carried into the next run.
    platform::Singletons::resetAll();
    platform::setHomeDirectory(freshHome());
    std::string white;
    // These digests come from names that differ from every `key(i)`, so the looked-up address is
    // not among the white-list entries.
    for (int i = 0; i < 5000; ++i) white += " " + browser::Tools::MD5Encode("white" + std::to_string(i));
    platform::FileManager::writeToFile(platform::Data::fromString(white),
                                       browser::LMURLSafeFileManager::getWhitListFileDocPath(), true);
    platform::Value::Dictionary cache;
    platform::Value now(platform::WallClock::now());
    for (long long i = 0; i < entries; ++i)
        cache.emplace(browser::Tools::MD5Encode(key(i)), platform::Value::array({platform::Value(0), now}));
    browser::LMURLSafeFileManager::saveCacheToFile(platform::Value(std::move(cache)));
}

void BM_CheckAnsweredFromCache(benchmark::State& state) {
    prepare(state.range(0));
    auto check = browser::LMCheckURLSafeState::create({}, "http://" + key(state.range(0) / 2));
    for (auto _ : state) benchmark::DoNotOptimize(check->getSourceOfCheckResult("http://" + key(state.range(0) / 2)));
}
BENCHMARK(BM_CheckAnsweredFromCache)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_HashSetLookup(benchmark::State& state) {
    std::unordered_set<std::string> set;
    // Filling the set is untimed. The timed part includes deriving the key and its MD5 digest, not
    // just the set access.
    for (long long i = 0; i < state.range(0); ++i) set.insert(browser::Tools::MD5Encode(key(i)));
    for (auto _ : state)
        benchmark::DoNotOptimize(set.count(browser::Tools::MD5Encode(browser::urlSafeLookupKey("http://" + key(state.range(0) / 2)))));
}
BENCHMARK(BM_HashSetLookup)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_SQLiteLookup(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE knowed (digest TEXT PRIMARY KEY, code INTEGER, date REAL)", nullptr, nullptr, nullptr);
    // One transaction around all the inserts avoids a commit for each row during setup.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO knowed VALUES (?, 0, 0)", -1, &insert, nullptr);
    for (long long i = 0; i < state.range(0); ++i) {
        std::string digest = browser::Tools::MD5Encode(key(i));
        // SQLite copies the text because `digest` ends with this pass of the loop. The reset below
        // is needed before the statement can be bound again.
        sqlite3_bind_text(insert, 1, digest.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    // The statement is prepared once and reused, so parsing the SQL is not timed. The primary key
    // gives the digest column an index, so the search does not scan the table.
    sqlite3_prepare_v2(db, "SELECT code FROM knowed WHERE digest = ?", -1, &select, nullptr);
    for (auto _ : state) {
        std::string digest = browser::Tools::MD5Encode(browser::urlSafeLookupKey("http://" + key(state.range(0) / 2)));
        sqlite3_bind_text(select, 1, digest.c_str(), -1, SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(sqlite3_step(select));
        sqlite3_reset(select);
    }
    // Statements are finalized before closing, since `sqlite3_close` refuses to close a connection
    // that still has any.
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_SQLiteLookup)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
