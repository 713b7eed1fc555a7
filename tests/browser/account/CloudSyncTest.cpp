// The cloud bookmark database against the loopback bookmark profile service: download, the delayed upload,
// the pending flag, the stop state, damaged replies, and backup versions.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "browser/account/BookmarkSyncActions.h"
#include "browser/account/SqliteAssist.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/WallClock.h"
#include "tests/browser/account/AccountFixture.h"
#include "tests/support/CommandOutput.h"

using namespace browser;
using account_test::AccountFixture;

namespace {
// Holds a value for each of the ten columns of tb_fav. The row is a bookmark, not a folder, and
// sits at the top level.
platform::Value row(long long id, const std::string& title) {
    return platform::Value::dictionary({{"id", id},
                                        {"parent_id", 0},
                                        {"is_folder", false},
                                        {"title", title},
                                        {"url", "http://x.example/" + title},
                                        {"pos", 0},
                                        {"create_time", 1000.0},
                                        {"last_modify_time", 0.0},
                                        {"is_best", 0},
                                        {"reserved", 0}});
}
}  // namespace

// Tests drive the client through edit() and download() and shape the service through
// serveDatabase() or a canned reply from raw(). Delays of the client are crossed with advance(),
// while runUntil() and waitForResults() let the loopback traffic happen.
class CloudSyncTest : public AccountFixture {
protected:
    // A cloud edit as the bookmark manager makes it: the rows rewritten, then the upload armed.
    void edit(const std::vector<std::string>& titles) {
        std::vector<platform::Value> rows;
        // Ids count up from 1 in list order, and titlesIn() sorts by id, so titles read back in
        // the order given here.
        long long id = 1;
        for (const auto& t : titles) rows.push_back(row(id++, t));
        ASSERT_TRUE(SqliteAssist().pushLocalDataToDB(rows));
        client()->updateNetBookMark();
    }
    std::size_t requests(const std::string& path) const { return profile->http().requestCount(path); }
    // Downloads and waits for the result number.
    int download() {
        // The count is taken before the call, so results from earlier steps do not end the wait.
        std::size_t before = recorder->results.size();
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(client()->downloadNetBookMark());
        EXPECT_TRUE(waitForResults(before + 1));
        // -999 marks that nothing was ever delivered and keeps back() off an empty vector. After a
        // failed wait with older results, the number returned is that of an older one.
        return recorder->results.empty() ? -999 : recorder->results.back().resultNo;
    }
    // Adds one more version for the signed-in user, so signIn() must have set qid. Without a cnt
    // the client later reads -1 for that version.
    void serveDatabase(const std::vector<account_test::Row>& rows, std::uint32_t time = 1700000000,
                       std::optional<int> cnt = std::nullopt) {
        profile->putDatabase(qid, account_test::makeDatabase(scratch(), rows), time, cnt);
    }
    // The head has to bring its own closing blank line, since nothing is put between it and the
    // body.
    fakes::HTTPResponse raw(const std::string& head, const platform::Data& body) {
        fakes::HTTPResponse r;
        r.body = head + body.toString();
        return r;
    }
};

TEST_F(CloudSyncTest, TheFirstDownloadFillsTheFileAndEditsUploadOnce) {
    signIn();
    serveDatabase({{1, 0, true, "folder", ""}, {2, 1, false, "inside", "http://a.example"}});
    // A SQLite file is a whole number of pages of at least 512 bytes, so the low byte of its
    // length is zero.
    auto served = profile->versions(qid).back().body;
    // The length field of this file holds zero bytes, which must not cut the reply short.
    ASSERT_TRUE(served.bytes()[0] == 0 || served.bytes()[2] == 0);
    int syncNotes = 0;
    // The block captures a local by reference and is registered with this test as owner, so it has
    // to be removed through that owner before the test ends.
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSBookmarkSyncTimeChangedNotification, nullptr, [&](const platform::Notification&) { ++syncNotes; },
        this);
    ASSERT_EQ(download(), 0);
    EXPECT_EQ(recorder->results.back().type, KestoServicesManager::kActionDownloadBookmark);
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"folder", "inside"}));
    EXPECT_EQ(client()->currentAccount()->lastServerMD5, profile->serverMD5(qid));
    EXPECT_TRUE(client()->getSyncDateForCurrentAccount());
    EXPECT_EQ(syncNotes, 1);
    auto request = *profile->http().lastRequest();
    EXPECT_EQ(request.queryValue("qid"), qid);
    // Right after log-in the stored digest is an empty string, and the parameter is sent with that
    // empty value.
    EXPECT_EQ(request.queryValue("last_server_md5"), "");

    // Three edits 10 seconds apart upload once, 30 seconds after the last.
    edit({"e1"});
    advance(10);
    edit({"e1", "e2"});
    advance(10);
    edit({"e1", "e2", "e3"});
    EXPECT_TRUE(client()->dataUploadPending());
    // The edits fall at 0, 10 and 20 seconds and each restarts the wait, so the upload is due at
    // 50. This step reaches 49.9, and the 0.2 below reaches 50.1.
    advance(29.9);
    // The condition is never true, so the loop just runs for a tenth of a second, which gives an
    // upload sent too early the time to show up.
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(requests("/upload.php"), 0u);
    advance(0.2);
    ASSERT_TRUE(runUntil([&] { return profile->uploadCount() == 1; }));
    // The service counts the upload before the client has handled the answer, so the flag needs a
    // wait of its own.
    ASSERT_TRUE(runUntil([&] { return !client()->dataUploadPending(); }));
    EXPECT_TRUE(profile->refusals().empty());
    EXPECT_EQ(requests("/upload.php"), 1u);
    // The sqlite3 program reads the uploaded rows.
    platform::FileManager::writeToFile(*profile->database(qid), scratch(), false);
    // An outside program reads the file, so the check does not lean on the SQLite wrapper that the
    // client and the helpers use.
    EXPECT_EQ(kesu_test::commandOutput("sqlite3 '" + scratch() + "' 'SELECT title FROM tb_fav ORDER BY id'"),
              "e1\ne2\ne3\n");
    std::filesystem::remove(scratch());
    auto upload = *profile->http().lastRequest();
    EXPECT_EQ(upload.queryValue("favcount"), "3");
    // The upload names the version it was based on, the one downloaded at the start; after the
    // answer the account holds the digest of the new version.
    EXPECT_EQ(upload.queryValue("last_server_md5"), profile->versions(qid).front().md5);
    EXPECT_EQ(client()->currentAccount()->lastServerMD5, profile->serverMD5(qid));
    EXPECT_EQ(syncNotes, 2);

    // Nothing changed since: the upload is not sent and the frame reports it at once.
    client()->updateNetBookMark();
    std::size_t before = recorder->results.size();
    advance(30.1);
    ASSERT_TRUE(waitForResults(before + 1));
    EXPECT_EQ(recorder->results.back().resultNo, kResultRequestNotBuilt);
    EXPECT_EQ(recorder->results.back().type, KestoServicesManager::kActionUploadBookmark);
    EXPECT_EQ(requests("/upload.php"), 1u);
    // The call above raised the flag again, and since no upload was accepted nothing has lowered
    // it.
    EXPECT_TRUE(client()->dataUploadPending());
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);

    // A second home signed in to the same account downloads the edits.
    std::string firstQid = qid;
    // Resetting the singletons stands in for a second computer. client() now returns a new,
    // signed-out instance, so the settings, the cache path and the subscriber are set up once
    // more.
    platform::Singletons::resetAll();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(accounts->serviceURL(), kAccountLoginServiceURLKey);
    defaults->setString(profile->baseURL(), kBookmarkProfileServiceURLKey);
    defaults->setString(account_test::kClientKey, kAccountClientKeyKey);
    // A cache of its own makes sure the titles checked below come from the download and not from
    // the first home's file.
    std::string otherCache = home() + "/other";
    std::filesystem::create_directories(otherCache);
    client()->setCachePath(otherCache);
    // The fixture's recorder was subscribed to the old instance and hears nothing from this one.
    auto other = std::make_shared<account_test::Recorder>();
    client()->subscribe(other);
    // The user is still known to the fake from signIn(), so only the log-in is repeated.
    client()->loginWithUserName("user1", passwordMD5, "");
    ASSERT_TRUE(runUntil([&] { return other->results.size() == 1; }));
    ASSERT_TRUE(client()->downloadNetBookMark());
    ASSERT_TRUE(runUntil([&] { return other->results.size() == 2; }));
    EXPECT_EQ(other->results[1].resultNo, 0);
    EXPECT_EQ(account_test::titlesIn(otherCache + "/netBookmark.sqlite"),
              (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(client()->currentAccount()->qid, firstQid);
}

TEST_F(CloudSyncTest, DamagedOrRefusingDownloadsLeaveTheFileAlone) {
    signIn();
    auto file = account_test::makeDatabase(scratch(), {{1, 0, false, "good", "http://g"}});
    auto body = encodeDatabaseBody(file);
    // The sum is made in 64 bits so that a delta of -1 works, and is then written low byte first
    // over the length field of a copy.
    auto lengthPlus = [&](std::int64_t delta) {
        platform::Data b = body;
        auto length = static_cast<std::uint32_t>(static_cast<std::int64_t>(file.length()) + delta);
        for (int i = 0; i < 4; ++i) b.mutableBytes()[i] = static_cast<std::uint8_t>(length >> (8 * i));
        return b;
    };
    // The encoding is correct and the length matches, so this body unpacks and fails later,
    // because 5000 letters are not a database.
    platform::Data gibberish = encodeDatabaseBody(platform::Data::fromString(std::string(5000, 'z')));
    platform::Data noTable = encodeDatabaseBody(account_test::makeDatabase(scratch(), {}));
    {
        // A database without the bookmark table.
        auto db = platform::SQLiteDatabase::open(scratch());
        // makeDatabase() deleted its file, so the open above starts a new database and this is its
        // one table.
        db->execute("CREATE TABLE other (x int)");
    }
    noTable = encodeDatabaseBody(*platform::FileManager::contentsAtPath(scratch()));
    std::filesystem::remove(scratch());
    platform::Data huge = lengthPlus(0);
    for (int i = 0; i < 4; ++i) huge.mutableBytes()[i] = static_cast<std::uint8_t>((1u << 30) >> (8 * i));

    // The blank line at the end parts the text from the database; the "no body" case below leaves
    // it out.
    const std::string head0 = "result=0\r\nserver_md5=abc\r\nmsg=ok\r\n\r\n";
    struct Case {
        const char* name;
        fakes::HTTPResponse reply;
        int resultNo;
    } cases[] = {
        {"length one more", raw(head0, lengthPlus(1)), kResultDatabaseUnusable},
        {"length one less", raw(head0, lengthPlus(-1)), kResultDatabaseUnusable},
        {"declared 1 GiB", raw(head0, huge), kResultDatabaseUnusable},
        {"no database", raw(head0, gibberish), kResultDatabaseUnusable},
        {"no bookmark table", raw(head0, noTable), kResultDatabaseUnusable},
        {"no body", raw("result=0\r\nserver_md5=abc\r\n", platform::Data()), kResultDatabaseUnusable},
        {"no text", raw("", platform::Data()), kResultDownloadNoText},
        {"no result line", raw("msg=hello\r\n\r\n", body), kResultDownloadNoText},
        // Only the line named "result" gives the number: a message that mentions it is a message.
        {"message naming the result", raw("result=9\r\nmsg=no result\r\n", platform::Data()), 9},
        {"service error", raw("result=9\r\nmsg=broken\r\n", platform::Data()), 9},
    };
    // The rows are written without updateNetBookMark(), so no upload is pending. With one pending,
    // a download would upload first.
    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB({row(1, "mine")}));
    for (auto& c : cases) {
        profile->setNextReply("/download.php", c.reply);
        EXPECT_EQ(download(), c.resultNo) << c.name;
        EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"mine"})) << c.name;
        // Most replies here carry server_md5=abc. Keeping it after a refused body would make the
        // client claim a version it does not have.
        EXPECT_EQ(client()->currentAccount()->lastServerMD5, "") << c.name;
        EXPECT_FALSE(client()->getSyncDateForCurrentAccount()) << c.name;
    }
    EXPECT_EQ(recorder->results.back().errorMsg, "broken");

    // In sync: the file is untouched and the sync time is now.
    profile->setNextReply("/download.php", raw("result=2\r\nmsg=same\r\n", platform::Data()));
    EXPECT_EQ(download(), 2);
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"mine"}));
    ASSERT_TRUE(client()->getSyncDateForCurrentAccount());
    // The comparison is exact, so the test's clock must not move between the reply and this line.
    EXPECT_EQ(*client()->getSyncDateForCurrentAccount(), platform::WallClock::now());
    EXPECT_FALSE(recorder->results.back().transport);
}

TEST_F(CloudSyncTest, AnInSyncDownloadSendsWaitingEditsATenthOfASecondLater) {
    signIn();
    serveDatabase({{1, 0, false, "served", "http://s"}});
    // The download is held while an edit's timer runs out: the timer sends nothing.
    auto held = fakes::HTTPResponse::text(200, "result=1\r\nmsg=none\r\n");
    // The reply is held for half a second so that the edit and its timer fit in while the download
    // is still running.
    held.delay = 0.5;
    profile->setNextReply("/download.php", held);
    ASSERT_TRUE(client()->downloadNetBookMark());
    edit({"late"});
    // A captcha answered meanwhile ends the shared time-out, so only the edit's timer runs out.
    ASSERT_TRUE(client()->getCaptchaFromAction(1));
    // Sign-in and captcha make two results; the held download will be the third.
    ASSERT_TRUE(waitForResults(2));
    advance(30.1);
    // The timer ran out during the download and was not started again, so the edit now depends on
    // the download's end.
    EXPECT_FALSE(client()->isUploadTimerRunning());
    ASSERT_TRUE(waitForResults(3));
    EXPECT_EQ(recorder->results[2].type, KestoServicesManager::kActionDownloadBookmark);
    EXPECT_EQ(recorder->results[2].resultNo, 1);
    EXPECT_EQ(requests("/upload.php"), 0u);
    // From the end of the download 0.09 seconds is just short of the tenth; adding the 0.02 below
    // gives 0.11 and lets the upload go.
    advance(0.09);
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(requests("/upload.php"), 0u);
    advance(0.02);
    ASSERT_TRUE(runUntil([&] { return profile->uploadCount() == 1; }));
    EXPECT_EQ(account_test::titlesInData(scratch(), *profile->database(qid)),
              (std::vector<std::string>{"late"}));
}

TEST_F(CloudSyncTest, ADownloadAskedForWhileEditsWaitUploadsThemFirst) {
    signIn();
    serveDatabase({{1, 0, false, "old", "http://o"}});
    ASSERT_EQ(download(), 0);
    // A changed file with its flag raised is what makes the next download send an upload first.
    edit({"old", "new"});
    std::size_t before = recorder->results.size();
    ASSERT_TRUE(client()->downloadNetBookMark());
    EXPECT_TRUE(client()->checkActionType(KestoServicesManager::kActionDownloadBookmark));
    // The download counts as running while its upload is still on the way, so a second request is
    // refused.
    EXPECT_FALSE(client()->downloadNetBookMark());
    ASSERT_TRUE(waitForResults(before + 1));
    // The subscribers hear the download only; the service got the upload first.
    EXPECT_EQ(recorder->results.size(), before + 1);
    EXPECT_EQ(recorder->results.back().type, KestoServicesManager::kActionDownloadBookmark);
    // The upload has just made the service's copy equal to the local one, so the download is
    // answered with 2, in sync, and the file stays as it is.
    EXPECT_EQ(recorder->results.back().resultNo, 2);
    auto all = profile->http().requests();
    // The first download also counts, so the pair under test is at positions 1 and 2.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].path, "/upload.php");
    EXPECT_EQ(all[2].path, "/download.php");
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"old", "new"}));
    EXPECT_FALSE(client()->dataUploadPending());
    EXPECT_EQ(client()->actionType(), 0);
}

// Edits made while that upload is on its way go up in a second upload before the download; the finished
// upload's entry leaves the action table without taking the second upload with it.
TEST_F(CloudSyncTest, AnEditDuringTheUploadBeforeADownloadIsUploadedToo) {
    signIn();
    serveDatabase({{1, 0, false, "old", "http://o"}});
    ASSERT_EQ(download(), 0);
    edit({"old", "new"});
    // The service holds its answer to the first upload until the test opens the gate.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        // Both the test and ReleaseOnExit call this; a second call changes nothing.
        void release() {
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
    };
    // Shared with the route's handler, which may outlive this function's scope.
    auto gate = std::make_shared<Gate>();
    // A failed ASSERT leaves the test early. The destructor then still opens the gate, so the
    // handler does not stay blocked while the fixture is torn down.
    struct ReleaseOnExit {
        std::shared_ptr<Gate> gate;
        ~ReleaseOnExit() { gate->release(); }
    } releaseOnExit{gate};
    // Counted here because this route answers in place of the service; it is atomic because the
    // handler need not run on the test's thread.
    auto uploads = std::make_shared<std::atomic<int>>(0);
    profile->http().route("/upload.php", [gate, uploads](const fakes::HTTPRequest&) {
        // The first call sees 0 and waits at the gate; the second sees 1 and is answered at once.
        if ((*uploads)++ == 0) {
            std::unique_lock lock(gate->mutex);
            // The condition covers a gate opened before the wait began as well as a spurious
            // wake-up.
            gate->opened.wait(lock, [&] { return gate->open; });
        }
        return fakes::HTTPResponse::text(200, "result=0\r\nmsg=ok\r\n");
    });
    std::size_t before = recorder->results.size();
    ASSERT_TRUE(client()->downloadNetBookMark());
    ASSERT_TRUE(runUntil([&] { return uploads->load() == 1; }));
    // The first upload is known to have reached the service by now, so this edit cannot be part of
    // it.
    edit({"old", "new", "newer"});
    gate->release();
    ASSERT_TRUE(waitForResults(before + 1));
    EXPECT_EQ(recorder->results.size(), before + 1);
    // The route stores no database, so just the kind of result and the transport flag are checked,
    // not its number.
    EXPECT_EQ(recorder->results.back().type, KestoServicesManager::kActionDownloadBookmark);
    EXPECT_FALSE(recorder->results.back().transport);
    std::vector<std::string> paths;
    for (const auto& r : profile->http().requests()) paths.push_back(r.path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/download.php", "/upload.php", "/upload.php", "/download.php"}));
    EXPECT_EQ(client()->actionType(), 0);
}

TEST_F(CloudSyncTest, TheStopStateHoldsUntilAGoodAnswer) {
    signIn();
    profile->setStopped(true);
    EXPECT_EQ(download(), kResultServiceStopped);
    EXPECT_TRUE(client()->isDBServerStop());
    edit({"x"});
    // While stopped, an edit starts no timer, and the history call below is refused before a
    // request is made.
    EXPECT_FALSE(client()->isUploadTimerRunning());
    EXPECT_FALSE(client()->getNetFavHis());
    // An explicit upload still goes out, and is told the service is stopped.
    ASSERT_TRUE(client()->uploadNetBookMark());
    // Sign-in, the stopped download and this upload make three.
    ASSERT_TRUE(waitForResults(3));
    EXPECT_EQ(recorder->results.back().resultNo, kResultServiceStopped);
    profile->setStopped(false);
    // A 1 is enough to end the stop state; it takes an answer from a running service, not a
    // delivered database.
    EXPECT_EQ(download(), 1);
    EXPECT_FALSE(client()->isDBServerStop());
    edit({"y"});
    EXPECT_TRUE(client()->isUploadTimerRunning());
}

TEST_F(CloudSyncTest, UploadAnswers) {
    signIn();
    struct Case {
        const char* reply;
        int resultNo;
        bool pendingAfter;
    } cases[] = {
        // Accepted first, so the account holds a digest that the later 3 must drop.
        {"result=0\r\n", 0, false},
        {"result=6\r\nmsg=refused\r\n", 6, true},
        {"msg=no result\r\n", kResultUploadNoText, true},
        {"", kResultUploadNoText, true},
        {"result=3\r\nmsg=taken\r\n", 3, false},
    };
    // Makes each title different, v0, v1 and so on, so that no upload is skipped because the file
    // is unchanged.
    int n = 0;
    for (const auto& c : cases) {
        edit({"v" + std::to_string(n++)});
        // Set before the clock moves, since the upload leaves as soon as its 30 seconds are over.
        profile->setNextReply("/upload.php", fakes::HTTPResponse::text(200, c.reply));
        std::size_t before = recorder->results.size();
        advance(30.1);
        ASSERT_TRUE(waitForResults(before + 1)) << c.reply;
        EXPECT_EQ(recorder->results.back().resultNo, c.resultNo) << c.reply;
        // The flag falls for 0 and 3. After a refusal or a reply without a result it stays up, so
        // the edit still counts as unsent.
        EXPECT_EQ(client()->dataUploadPending(), c.pendingAfter) << c.reply;
        // n was already raised by the edit above, so 1 means the first case.
        if (n == 1) {
            EXPECT_TRUE(client()->currentAccount()->lastServerMD5);
        }
    }
    // A 3 counts as accepted but leaves no digest, so the next upload is not skipped.
    EXPECT_FALSE(client()->currentAccount()->lastServerMD5);
}

TEST_F(CloudSyncTest, ThePendingFlagSurvivesARestart) {
    signIn();
    edit({"a"});
    EXPECT_TRUE(client()->dataUploadPending());
    // The client in memory is dropped, so the flag can only come from what was stored. The log-in
    // does not come back with it.
    platform::Singletons::resetAll();
    EXPECT_TRUE(client()->dataUploadPending());
    EXPECT_FALSE(client()->isLogin());
}

TEST_F(CloudSyncTest, LogoutSendsAWaitingUploadAtOnceWithTheRowsOfThatMoment) {
    signIn();
    // The clock is not moved in this test, so the 30-second timer cannot be what sends the upload.
    edit({"before logout"});
    ASSERT_TRUE(client()->logout());
    // The log-out goes on to empty the file; the upload already holds the rows.
    ASSERT_TRUE(SqliteAssist().deleteFavTableContent());
    ASSERT_TRUE(runUntil([&] { return profile->uploadCount() == 1; }));
    EXPECT_EQ(account_test::titlesInData(scratch(), *profile->database(qid)),
              (std::vector<std::string>{"before logout"}));
    // Sign-in, log-out and upload: the log-out is reported before the upload it set going.
    ASSERT_TRUE(waitForResults(3));
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionLogout);
    EXPECT_EQ(recorder->results[2].type, KestoServicesManager::kActionUploadBookmark);
    EXPECT_EQ(recorder->results[2].resultNo, 0);
    EXPECT_FALSE(client()->dataUploadPending());
}

TEST_F(CloudSyncTest, BackupVersionsAreListedAndTheOldestRestored) {
    signIn();
    // The three versions have no count, a count of 0 and a count of 4, to tell the three apart in
    // the listing and in the restore requests.
    serveDatabase({{1, 0, false, "oldest", "http://1"}}, 1700000001, std::nullopt);
    serveDatabase({{1, 0, false, "middle", "http://2"}}, 1700000002, 0);
    serveDatabase({{1, 0, false, "newest", "http://3"}}, 1700000003, 4);
    ASSERT_EQ(download(), 0);
    ASSERT_TRUE(client()->getNetFavHis());
    // Sign-in, download and listing make three.
    ASSERT_TRUE(waitForResults(3));
    ASSERT_EQ(recorder->results.back().resultNo, 0);
    const auto& versions = client()->currentAccount()->arrayOfFavHis;
    ASSERT_EQ(versions.size(), 3u);
    // Newest first.
    EXPECT_EQ(versions[0].uploadTime, 1700000003u);
    EXPECT_EQ(versions[0].cnt, 4);
    EXPECT_EQ(versions[1].cnt, 0);
    EXPECT_EQ(versions[2].cnt, -1);
    EXPECT_EQ(versions[2].qid, static_cast<std::uint32_t>(std::stoul(qid)));
    auto list = *profile->http().lastRequest();
    // The raw target is searched because a decoded value would hide the escaping: "=" must appear
    // as %3D and the CRLF between the two cookies as %0D%0A.
    EXPECT_NE(list.target.find("&t=Q%3Dq"), std::string::npos);
    EXPECT_NE(list.target.find("%0D%0AT%3Dt"), std::string::npos);

    struct Case {
        std::size_t index;
        const char* cnt;
    } cases[] = {{1, "null"}, {0, "4"}, {2, "null"}};
    // The order matters: the oldest version is restored last, and the download after the loop
    // expects it. A count of 0 is sent as "null", just like an absent one, so index 1 and index 2
    // both give "null" and index 0 gives "4".
    for (auto c : cases) {
        std::size_t before = recorder->results.size();
        ASSERT_TRUE(client()->recoverFavHisVersionIndex(c.index));
        ASSERT_TRUE(waitForResults(before + 1));
        EXPECT_EQ(recorder->results.back().resultNo, 0);
        auto request = *profile->http().lastRequest();
        EXPECT_EQ(request.queryValue("cnt"), c.cnt);
        EXPECT_EQ(request.queryValue("id"), std::to_string(versions[c.index].id));
    }
    // Three versions are listed, so 3 is one past the last index and the call is refused.
    EXPECT_FALSE(client()->recoverFavHisVersionIndex(3));
    ASSERT_EQ(download(), 0);
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"oldest"}));

    // A refusal carries the service's message; a reply without text is -1.
    profile->setNextReply("/ufav/favop.php",
                          fakes::HTTPResponse::text(200, "{\"errno\":12,\"errmsg\":\"not now\"}"));
    ASSERT_TRUE(client()->getNetFavHis());
    // The size is read after the call, which works as long as results are delivered by the running
    // loop and not inside the call.
    ASSERT_TRUE(waitForResults(recorder->results.size() + 1));
    EXPECT_EQ(recorder->results.back().resultNo, 12);
    EXPECT_EQ(recorder->results.back().errorMsg, "not now");
    // A failed listing does not clear the one from before.
    EXPECT_EQ(client()->currentAccount()->arrayOfFavHis.size(), 3u);
    // A reply that is not JSON (a proxy's page) fails as -1 and keeps the versions already listed.
    profile->setNextReply("/ufav/favop.php", fakes::HTTPResponse::text(200, "<html>busy</html>"));
    ASSERT_TRUE(client()->getNetFavHis());
    ASSERT_TRUE(waitForResults(recorder->results.size() + 1));
    EXPECT_EQ(recorder->results.back().resultNo, kResultHistoryNoText);
    EXPECT_EQ(client()->currentAccount()->arrayOfFavHis.size(), 3u);
    for (const char* reply : {"", "<html>busy</html>"}) {
        profile->setNextReply("/ufav/favop.php", fakes::HTTPResponse::text(200, reply));
        ASSERT_TRUE(client()->recoverFavHisVersionIndex(0));
        ASSERT_TRUE(waitForResults(recorder->results.size() + 1));
        EXPECT_EQ(recorder->results.back().resultNo, kResultHistoryNoText) << reply;
    }
}

TEST_F(CloudSyncTest, AnUploadWithoutAFileIsReportedAtOnce) {
    signIn();
    // There was no edit or download, so there is no database file to send. The call still returns
    // true, and the failure comes as a result.
    ASSERT_TRUE(client()->uploadNetBookMark());
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results.back().resultNo, kResultRequestNotBuilt);
    EXPECT_EQ(recorder->results.back().type, KestoServicesManager::kActionUploadBookmark);
    // The failed upload must leave the action table, or it would count as still running.
    EXPECT_EQ(client()->actionType(), 0);
    EXPECT_EQ(requests("/upload.php"), 0u);
}

TEST_F(CloudSyncTest, TheLogNeverHoldsTheSecrets) {
    // The most detailed level is set, and the capture started, before signIn(), so the log-in
    // exchange is searched too.
    platform::log::setLevel(platform::log::Level::Trace);
    platform::log::Capture capture;
    signIn();
    serveDatabase({{1, 0, false, "a", "http://a"}});
    ASSERT_EQ(download(), 0);
    edit({"b"});
    advance(30.1);
    ASSERT_TRUE(runUntil([&] { return profile->uploadCount() == 1; }));
    ASSERT_TRUE(client()->uploadAvatarWithImage(platform::Data::fromString("png bytes")));
    // The wait is for the avatar action to end, since uploads and avatar replies may add results
    // in either order.
    ASSERT_TRUE(
        runUntil([&] { return !client()->checkActionType(KestoServicesManager::kActionUploadAvatar); }));
    auto account = client()->currentAccount();
    std::string t = fakes::FakeAccountService::tCookie(qid), q = fakes::FakeAccountService::qCookie(qid);
    // With no records the loop below would pass without having checked anything.
    ASSERT_FALSE(capture.records().empty());
    // Proves that the capture holds reply text, so the searches for secrets have real material to
    // work on.
    bool avatarReply = false;
    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.message.find(passwordMD5), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find(t), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find(q), std::string::npos) << record.message;
        avatarReply = avatarReply || (record.message.starts_with("response str:") &&
                                      record.message.find("<head_shot>") != std::string::npos);
    }
    // The avatar upload's reply is logged as it came.
    EXPECT_TRUE(avatarReply);
    // The account's description is checked separately, because it could be printed by code that
    // this test does not run.
    EXPECT_EQ(account->description().find(passwordMD5), std::string::npos);
    EXPECT_EQ(account->description().find(t), std::string::npos);
}
