/*
 * Exercises the task table through the CDbTaskConfig singleton on a database file in the test
 * folder. The fixture fetches the instance but does not open it, so each test decides when the
 * file is opened, closed and reopened. Some tests go behind the singleton's back, through a raw
 * SQLite connection or by rewriting the file's bytes, and do so while it is closed. Rows are then
 * read back with readAll and matched by hash or creation time, not by position.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "tests/p2p/seeds/SeedTestSupport.h"

namespace {

// The seed number marks the row twice. It sets the hash bytes, which differ for each uint8_t value
// because 7 is odd, and it is added to makeTime, so a row read back can be traced to its source.
TaskCfg makeRow(uint8_t seed, const std::string& filePath, const std::string& seedPath = "") {
    TaskCfg row;
    for (int i = 0; i < 20; ++i) row.hash.bytes[i] = static_cast<uint8_t>(seed * 7 + i);
    row.filePath = filePath;
    row.seedPath = seedPath;
    row.makeTime = 1700000000u + seed;
    row.uploadLimit = 3;
    row.peersLimit = 20;
    row.seedsLimit = 25;
    row.status = RUNNING;
    row.type = TASK_TYPE_LINK;
    row.flags = 0;
    row.referUrl = "http://refer.example/";
    return row;
}

class DbTaskConfigTest : public SeedFolderTest {
protected:
    // The base set-up must come first, because the path is built from root.
    void SetUp() override {
        SeedFolderTest::SetUp();
        path = root + "TaskCfg.info";
        db = CDbTaskConfig::Instance();
    }
    void TearDown() override {
        // Frees the singleton so that an open database or other state cannot reach the next test.
        CDbTaskConfig::FreeInstance();
        SeedFolderTest::TearDown();
    }

    // Passing no pointer drops the result code, for callers that check just the rows.
    std::vector<TaskCfg> readAll(int* rc = nullptr) {
        std::vector<TaskCfg> rows;
        int result = db->GetAllTask(rows);
        if (rc) *rc = result;
        return rows;
    }

    std::string path;
    CDbTaskConfig* db = nullptr;
};

}  // namespace

TEST_F(DbTaskConfigTest, RowsSurviveReopeningAndUpdatesKeepThePath) {
    ASSERT_TRUE(db->OpenDataBase(path));
    // -1 is not SQLITE_OK, so the success checked below must come from the call.
    int rc = -1;
    EXPECT_TRUE(readAll(&rc).empty());
    EXPECT_EQ(rc, SQLITE_OK);

    TaskCfg first = makeRow(1, "/media/a.mp4", "/engine/Data/A.torrent");
    TaskCfg second = makeRow(2, "/media/b.mkv");
    second.type = TASK_TYPE_TORRENT;
    second.flags = TASK_FLAG_PLAY_ONLY;
    second.status = PAUSE;
    EXPECT_EQ(db->AddTask(first), SQLITE_OK);
    EXPECT_EQ(db->AddTask(second), SQLITE_OK);
    EXPECT_NE(db->AddTask(first), SQLITE_OK);  // the hash is the key
    db->CloseDataBase();

    // Reopening an existing file creates nothing and finds the rows.
    ASSERT_TRUE(db->OpenDataBase(path));
    auto rows = readAll(&rc);
    EXPECT_EQ(rc, SQLITE_OK);
    ASSERT_EQ(rows.size(), 2u);
    // The order of rows is not assumed: the creation time identifies the first, and comparing
    // addresses then picks the other.
    const TaskCfg& back = rows[0].makeTime == first.makeTime ? rows[0] : rows[1];
    const TaskCfg& other = &back == &rows[0] ? rows[1] : rows[0];
    EXPECT_EQ(memcmp(back.hash.bytes, first.hash.bytes, 20), 0);
    EXPECT_EQ(back.filePath, first.filePath);
    EXPECT_EQ(back.seedPath, first.seedPath);
    EXPECT_EQ(back.uploadLimit, 3);
    EXPECT_EQ(back.peersLimit, 20);
    EXPECT_EQ(back.seedsLimit, 25);
    EXPECT_EQ(back.status, RUNNING);
    EXPECT_EQ(back.type, TASK_TYPE_LINK);
    EXPECT_EQ(back.referUrl, "");  // not stored
    EXPECT_EQ(other.flags & TASK_FLAG_PLAY_ONLY, TASK_FLAG_PLAY_ONLY);
    EXPECT_EQ(other.type, TASK_TYPE_TORRENT);
    EXPECT_EQ(other.status, PAUSE);

    // The update sets limits, status and flags but never the stored path.
    TaskCfg moved = first;
    moved.filePath = "/new/folder/a.mp4";
    moved.uploadLimit = 9;
    moved.peersLimit = 30;
    moved.seedsLimit = 35;
    moved.status = PAUSE;
    moved.flags = 1;
    EXPECT_EQ(db->UpdateTask(moved), SQLITE_OK);
    // Just the second row goes from PAUSE to RUNNING; the first must keep the PAUSE set by its own
    // update.
    EXPECT_EQ(db->SetStatus(second.hash, RUNNING), SQLITE_OK);
    rows = readAll();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        if (memcmp(row.hash.bytes, first.hash.bytes, 20) == 0) {
            EXPECT_EQ(row.filePath, "/media/a.mp4");
            EXPECT_EQ(row.uploadLimit, 9);
            EXPECT_EQ(row.peersLimit, 30);
            EXPECT_EQ(row.seedsLimit, 35);
            EXPECT_EQ(row.status, PAUSE);
            EXPECT_EQ(row.flags, 1);
        } else {
            EXPECT_EQ(row.status, RUNNING);
        }
    }

    // At this point one row is paused and one is running, so the call has to change the second and
    // leave the first as it is.
    EXPECT_EQ(db->SetAllStatus(PAUSE), SQLITE_OK);
    for (const auto& row : readAll()) EXPECT_EQ(row.status, PAUSE);

    EXPECT_EQ(db->DeleteTask(first.hash), SQLITE_OK);
    rows = readAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(memcmp(rows[0].hash.bytes, second.hash.bytes, 20), 0);
}

// Paths reach SQLite only as bound values: quotes and SQL words come back byte for byte and run nothing.
TEST_F(DbTaskConfigTest, PathsWithQuotesAndSqlRoundTrip) {
    ASSERT_TRUE(db->OpenDataBase(path));
    // The cases try to close the quoted text early, add statements, use format characters and
    // non-ASCII names, and exceed common fixed buffer sizes with 2000 and 600 characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/media/it's here.mp4", "/seed/it's.torrent"},
        {"/media/a'; drop table TaskCfg; --.avi", "x'); delete from TaskCfg; --"},
        {"/media/\"double\" and ''two''.mkv", "/seed/%s%d%n.torrent"},
        {"/媒体/视频 片段.mp4", ""},
        {std::string("/media/") + std::string(2000, 'L') + ".mp4", std::string(600, 'S')},
    };
    uint8_t n = 10;
    for (const auto& [file, seed] : cases)
        EXPECT_EQ(db->AddTask(makeRow(n++, file, seed)), SQLITE_OK) << file;
    auto rows = readAll();
    ASSERT_EQ(rows.size(), cases.size());
    for (const auto& row : rows) {
        // Seeds start at 10, so the third case has makeTime 1700000012 and gives index 2. A time
        // below the base wraps to a huge index, which the next check stops before the vector is
        // touched.
        size_t index = row.makeTime - 1700000000u - 10;
        ASSERT_LT(index, cases.size());
        EXPECT_EQ(row.filePath, cases[index].first);
        EXPECT_EQ(row.seedPath, cases[index].second);
    }
}

TEST_F(DbTaskConfigTest, ClosedDatabaseAnswersAnError) {
    EXPECT_FALSE(db->IsOpen());
    TaskCfg row = makeRow(1, "/a.mp4");
    EXPECT_NE(db->AddTask(row), SQLITE_OK);
    EXPECT_NE(db->SetStatus(row.hash, 1), SQLITE_OK);
    // Starts as success, so a read that left the code untouched would fail the test.
    int rc = SQLITE_OK;
    EXPECT_TRUE(readAll(&rc).empty());
    EXPECT_NE(rc, SQLITE_OK);
    // SQLite itself would accept an empty name and open a temporary database, so the refusal has
    // to come from the class.
    EXPECT_FALSE(db->OpenDataBase(""));
    // SQLite creates a missing file but not a missing folder.
    EXPECT_FALSE(db->OpenDataBase(root + "missing-folder/TaskCfg.info"));
}

// A file that is not a database is left as it was; reading gives an error and no tasks.
TEST_F(DbTaskConfigTest, ForeignFileYieldsNoTasksAndIsKept) {
    const std::string foreign = "This is not a database, just some text that happens to be here.\n";
    WriteText(path, foreign);
    // The result of opening is left unchecked; the error is expected from the read, since SQLite
    // looks at a file's content only when it first needs it.
    db->OpenDataBase(path);
    int rc = SQLITE_OK;
    EXPECT_TRUE(readAll(&rc).empty());
    EXPECT_EQ(rc, SQLITE_NOTADB);
    EXPECT_NE(db->AddTask(makeRow(1, "/a.mp4")), SQLITE_OK);
    // Closing comes before the comparison, so anything written on close would be noticed too.
    db->CloseDataBase();
    EXPECT_EQ(ReadText(path), foreign);
}

// A damaged page ends the reading: the rows before it are still given, and the answer is 0.
TEST_F(DbTaskConfigTest, DamagedPageKeepsTheRowsReadBeforeIt) {
    ASSERT_TRUE(db->OpenDataBase(path));
    const int total = 40;
    for (int n = 0; n < total; ++n) {
        // Each row fills most of a page, so the table's pages follow the rows in order.
        ASSERT_EQ(db->AddTask(makeRow(static_cast<uint8_t>(n), "/media/" + std::string(3000, 'a' + n % 26))),
                  SQLITE_OK);
    }
    db->CloseDataBase();
    std::string bytes = ReadText(path);
    // Picks a page three quarters into the file: 44 pages would give index 33. The page constant
    // must match the database's real page size, or the damage would miss the start of a page.
    const size_t page = 4096, damaged = bytes.size() / page * 3 / 4;
    // Keeps the damage away from the first pages, so that some rows can be read before it.
    ASSERT_GT(damaged, 4u);
    // Sixteen bytes replace sixteen, so the file size and the later pages stay put; just the head
    // of this page is ruined.
    bytes.replace(damaged * page, 16, std::string(16, '\xFF'));
    WriteText(path, bytes);

    ASSERT_TRUE(db->OpenDataBase(path));
    int rc = -1;
    std::vector<TaskCfg> rows = readAll(&rc);
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_GT(rows.size(), 0u);
    // Fewer rows than were added proves that the damaged page was really reached.
    EXPECT_LT(rows.size(), static_cast<size_t>(total));
}

TEST_F(DbTaskConfigTest, DatabaseWithAnotherTableShapeYieldsAnError) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(raw, "create table TaskCfg(hash text, other int); insert into TaskCfg values('x', 1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    // Opening succeeds because a table of that name exists; the differing columns show up when
    // rows are read.
    ASSERT_TRUE(db->OpenDataBase(path));
    int rc = SQLITE_OK;
    EXPECT_TRUE(readAll(&rc).empty());
    EXPECT_NE(rc, SQLITE_OK);
}

// Rows written by the earlier build hold GBK paths; they come back as UTF-8. Rows with a malformed hash
// are skipped.
TEST_F(DbTaskConfigTest, GbkRowsOfTheEarlierBuildAreMigrated) {
    // Opening and closing once lets the class create the table in its own shape, which the raw
    // inserts below then fill.
    ASSERT_TRUE(db->OpenDataBase(path));
    db->CloseDataBase();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // The ten values follow the table's column order. The placeholders are hash, file path and
    // seed path; the final 2 is the flags value checked at the end.
    ASSERT_EQ(
        sqlite3_prepare_v2(raw, "insert into TaskCfg values (?,1,0,20,25,1,1,?,?,2);", -1, &insert, nullptr),
        SQLITE_OK);
    const std::string gbkPath = "/media/\xCA\xD3\xC6\xB5.mp4";  // "视频" in GBK
    const std::string hash(40, 'A');
    sqlite3_bind_text(insert, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, gbkPath.data(), static_cast<int>(gbkPath.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "", 0, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement has to be finalized before the connection is closed, otherwise sqlite3_close
    // refuses and the file stays open.
    sqlite3_finalize(insert);
    // A second row with an unusable hash and a NULL seed path; the count of one below shows that
    // it is passed over without ending the read.
    ASSERT_EQ(sqlite3_exec(raw, "insert into TaskCfg values ('not-a-hash',1,0,20,25,1,1,'/x',NULL,0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    ASSERT_TRUE(db->OpenDataBase(path));
    auto rows = readAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, "/media/视频.mp4");
    EXPECT_EQ(rows[0].seedPath, "");
    // Forty 'A' digits decode to twenty bytes of AA.
    EXPECT_EQ(rows[0].hash.bytes[0], 0xAA);
    EXPECT_EQ(rows[0].flags, TASK_FLAG_PLAY_ONLY);
}
