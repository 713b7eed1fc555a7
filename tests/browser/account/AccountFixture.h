/*
 * SetUp starts the two fakes, writes their URLs and the client key to the user defaults, then
 * gives the client a cache directory and subscribes a recorder. Results are appended to the
 * recorder in delivery order, so a test notes the count, starts an action and waits for the count
 * to grow by one. The database helpers work through a scratch path: they write a file there, take
 * its bytes or titles and delete it, so one path serves many calls in turn.
 */
#pragma once
// A signed-out client pointed at loopback account and bookmark profile services, with a subscriber that
// records every delivered result, and helpers that build bookmark databases with SQLite.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/account/AccountSettings.h"
#include "browser/account/KestoServicesManager.h"
#include "platform/base/Data.h"
#include "platform/base/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeAccountServices.h"
#include "tests/support/KesuTest.h"

namespace account_test {

inline constexpr const char* kClientKey = "t3stk3y0aa";

struct Delivered {
    int action = 0;
    int resultNo = 0;
    int type = 0;
    std::string errorMsg;
    bool transport = false;
};

class Recorder : public browser::KestoServicesManagerDelegate {
public:
    void actionFinishedForAction(int action, const browser::ResultData& result) override {
        results.push_back({action, result.resultNo, result.type, result.errorMsg, result.isTransportFailure});
        // The hook runs after the push, so it finds its own result at results.back(); an empty
        // hook is skipped.
        if (onResult) onResult(result);
    }
    std::vector<Delivered> results;
    std::function<void(const browser::ResultData&)> onResult;
};

struct Row {
    long long id;
    // The id of the folder row that holds this one, or 0 at the top level.
    long long parent;
    bool folder;
    std::string title;
    std::string url;
};

inline const char* kCreateFav =
    "CREATE TABLE tb_fav (id integer primary key autoincrement, parent_id int default 0, is_folder tinyint "
    "check(is_folder in (0,1)), title varchar(256), url varchar(1024), pos int default 0, create_time "
    "bigint, "
    "last_modify_time bigint default 0, is_best tinyint default 0, reserved int default 0)";

// A database file as the service would hold it, built with SQLite itself.
inline platform::Data makeDatabase(const std::string& scratchPath, const std::vector<Row>& rows) {
    // With an error code the removal does not throw when there is no such file. A leftover
    // database would make the CREATE TABLE below fail.
    std::error_code ec;
    std::filesystem::remove(scratchPath, ec);
    {
        // The inner block ends the lifetime of the connection and the statements before the file's
        // bytes are read.
        auto db = platform::SQLiteDatabase::open(scratchPath);
        db->execute(kCreateFav);
        db->execute(
            "CREATE TABLE tb_misc (key varchar(64) PRIMARY KEY, value varchar(128) default 0, reserved "
            "int DEFAULT 0)");
        for (const auto& r : rows) {
            auto st = db->prepare(
                "INSERT INTO tb_fav (id,parent_id,is_folder,title,url,pos,create_time) "
                "VALUES(?,?,?,?,?,0,1000)");
            st->bindInt64(1, r.id);
            st->bindInt64(2, r.parent);
            // The table's check constraint takes 0 or 1 and nothing else.
            st->bindInt64(3, r.folder ? 1 : 0);
            st->bindText(4, r.title);
            st->bindText(5, r.url);
            st->step();
        }
    }
    auto data = platform::FileManager::contentsAtPath(scratchPath);
    std::filesystem::remove(scratchPath, ec);
    // A file that cannot be read gives empty data, not an error.
    return data.value_or(platform::Data());
}

// Titles of the rows of a database file, in id order.
inline std::vector<std::string> titlesIn(const std::string& path) {
    std::vector<std::string> titles;
    auto db = platform::SQLiteDatabase::openReadOnly(path);
    // An unopenable file gives the same empty list as an empty table, so a test that expects
    // titles fails on either.
    if (!db) return titles;
    auto st = db->prepare("SELECT title FROM tb_fav ORDER BY id");
    while (st && st->step() == platform::SQLiteStatement::kRow)
        titles.push_back(st->columnText(0).value_or(""));
    return titles;
}

inline std::vector<std::string> titlesInData(const std::string& scratchPath, const platform::Data& file) {
    platform::FileManager::writeToFile(file, scratchPath, false);
    auto titles = titlesIn(scratchPath);
    std::error_code ec;
    std::filesystem::remove(scratchPath, ec);
    return titles;
}

class AccountFixture : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // The fakes come first because the defaults below take their URLs from them.
        accounts = std::make_unique<fakes::FakeAccountService>(kClientKey);
        profile = std::make_unique<fakes::FakeBookmarkProfileService>();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(accounts->serviceURL(), browser::kAccountLoginServiceURLKey);
        defaults->setString(accounts->serviceURL(), browser::kAccountRegisterServiceURLKey);
        defaults->setString(profile->baseURL(), browser::kBookmarkProfileServiceURLKey);
        defaults->setString(kClientKey, browser::kAccountClientKeyKey);
        cache = home() + "/cache";
        std::filesystem::create_directories(cache);
        client()->setCachePath(cache);
        recorder = std::make_shared<Recorder>();
        client()->subscribe(recorder);
        // The same hex digest is registered with the fake and passed to the log-in, so the two
        // must stay equal.
        passwordMD5 = platform::Digest::hex(platform::DigestAlgorithm::MD5, std::string("secret-pw"));
    }
    void TearDown() override {
        // The client is cancelled while the fakes still exist, before their servers go away.
        client()->cancel();
        accounts.reset();
        profile.reset();
        KesuTest::TearDown();
    }
    static std::shared_ptr<browser::KestoServicesManager> client() {
        // The instance is asked for on each call and not stored, because a test may reset the
        // singletons and then needs the new one.
        return browser::KestoServicesManager::getInstance();
    }
    bool waitForResults(std::size_t count, double seconds = 10) {
        // More results than asked for also satisfy this, so a test that allows exactly one must
        // check the size itself.
        return runUntil([&] { return recorder->results.size() >= count; }, seconds);
    }
    // Signs the user in against the fakes and waits for the result.
    void signIn(const std::string& name = "user1") {
        qid = accounts->addUser(name, passwordMD5);
        std::size_t before = recorder->results.size();
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(client()->loginWithUserName(name, passwordMD5, ""));
        ASSERT_TRUE(waitForResults(before + 1));
        ASSERT_EQ(recorder->results.back().resultNo, 0);
        ASSERT_TRUE(client()->isLogin());
    }
    std::string netDB() const { return cache + "/netBookmark.sqlite"; }
    std::string scratch() const { return home() + "/scratch.sqlite"; }

    std::unique_ptr<fakes::FakeAccountService> accounts;
    std::unique_ptr<fakes::FakeBookmarkProfileService> profile;
    std::shared_ptr<Recorder> recorder;
    std::string cache;
    std::string passwordMD5;
    std::string qid;
};

}  // namespace account_test
