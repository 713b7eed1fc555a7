/*
 * Checks how media records reach an SQLite file and come back, and how a record derives its table
 * names, play position, file kind and share address. The record tests write through the object
 * store and look at the file through the sqlite3 command, so a mistake shared by saving and
 * loading still shows. The store's default path has to be set before a record is saved, which the
 * fixture does for each test. The choice of the device's address is tested on made-up interface
 * lists, so it does not depend on the machine's network.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/foundation/PersistentObject.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/LocalMediaServerPort.h"
#include "vexo/recordmanager/VXMediaRecord.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/CommandOutput.h"

namespace {

using platform::PersistentObject;
using vexo::VXMediaRecord;

std::string run(const std::string& command) { return kesu_test::commandOutput(command); }

// A media record whose class gained a property since its table was made.
class GrownRecord : public VXMediaRecord {
public:
    // The table name is derived from this string, so the grown class reads and writes the table of
    // VXMediaRecord and not one of its own.
    std::string className() const override { return "VXMediaRecord"; }
    std::vector<Property> storedProperties() const override {
        auto properties = VXMediaRecord::storedProperties();
        // Added behind the inherited properties. The getter hands the store the text "1" or "0",
        // which is why the test later finds a text value in the new column. Both casts rely on the
        // list being used with GrownRecord objects.
        properties.push_back({"isAccelerated", Kind::Flag,
                              [](const PersistentObject& o) -> platform::StoredValue {
                                  return static_cast<const GrownRecord&>(o).accelerated ? "1" : "0";
                              },
                              [](PersistentObject& o, const platform::StoredValue& v) {
                                  static_cast<GrownRecord&>(o).accelerated = flagFrom(v);
                              }});
        return properties;
    }
    bool accelerated = false;
};

// Gives each test a database file of its own under home(). That folder belongs to KesuTest, so its
// SetUp has to run before the path is built.
class RecordsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        db = home() + "/records.sqlite3";
        platform::PersistentStore::setDefaultPath(db);
    }
    // The statement stands in double quotes on a shell command line, so it must use single quotes
    // for SQL strings and hold no double quote, dollar sign or backtick. Answers have columns
    // split by a bar and a line end after each row.
    std::string sql(const std::string& statement) {
        return run("sqlite3 '" + db + "' \"" + statement + "\"");
    }
    std::string db;
};

// An underscore goes before every capital or digit but the first character, and letters become
// small. VXP2P gives v_x_p_2_p, and localURL gives local_u_r_l, not local_url. Existing databases
// are found by these names, so a neater rule would lose their rows.
TEST(RecordNaming, ClassesAndPropertiesMapToTablesAndColumns) {
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"VXP2PDownloadRecord", "v_x_p_2_p_download_record"},
        {"VXHttpDownloadRecord", "v_x_http_download_record"},
        {"VXDownloadRecord", "v_x_download_record"},
        {"VXVideoRecord", "v_x_video_record"},
    };
    for (const auto& [cls, table] : tables) EXPECT_EQ(PersistentObject::tableNameForClass(cls), table);
    const std::vector<std::pair<std::string, std::string>> columns = {
        {"fileName", "file_name"},
        {"fullPath", "full_path"},
        {"fileLen", "file_len"},
        {"lastPlayDate", "last_play_date"},
        {"localURL", "local_u_r_l"},
        {"vexoURL", "vexo_u_r_l"},
        {"isOrdinaryTask", "is_ordinary_task"},
        {"name", "name"},
        {"hash", "hash"},
    };
    for (const auto& [property, column] : columns)
        EXPECT_EQ(PersistentObject::columnNameForProperty(property), column);
}

TEST_F(RecordsTest, SavesRowsWithTheStoredTypesAndReadsThemBackAsTheSameObjects) {
    // The quotes, semicolon and comment dashes would end or alter a statement that was pasted
    // together from text. They must come back as plain data.
    auto record = VXMediaRecord::fileRecordWithFileName("it's \"x\"; DROP TABLE t; --.mp4", "/m/a'b.mp4");
    // This is 5 * 1024^3, more than 32 bits can hold, so a narrowing anywhere on the way would
    // show.
    record->setFileLen(5368709120LL);
    record->setCreateDate(platform::Date(1700000000.25));
    auto image = platform::Image::blank(4, 3, 1.0, platform::Color::redColor());
    record->setShortcutImage(image);
    ASSERT_TRUE(record->save());
    ASSERT_TRUE(record->save());  // a second save replaces the row
    EXPECT_EQ(record->pk(), 1);

    // Two saves left one row. The date column is declared REAL, yet it holds text, because SQLite
    // keeps a string that is no number as it is. The last play date was not set and is stored as
    // null.
    EXPECT_EQ(sql("SELECT count(*), typeof(file_len), file_len, typeof(create_date), typeof(shortcut_image), "
                  "typeof(last_play_date) FROM v_x_media_record"),
              "1|integer|5368709120|text|blob|null\n");
    // The store keeps the last key given out in a table of its own. The second save must not raise
    // it, so it still reads 1.
    EXPECT_EQ(sql("SELECT seq FROM SQLITESEQUENCE WHERE name='v_x_media_record'"), "1\n");
    EXPECT_EQ(
        sql("SELECT type FROM pragma_table_info('v_x_media_record') WHERE name IN ('create_date','name') "
            "ORDER BY name"),
        "REAL\nTEXT\n");

    auto again = PersistentObject::allObjects<VXMediaRecord>();
    ASSERT_EQ(again.size(), 1u);
    // While the cache holds the object, a read returns the same instance and not a copy, so
    // changes made through one pointer are seen through the other.
    EXPECT_EQ(again[0], record);
    // Without this the reads below would return the cached object and prove nothing about the
    // stored row. The old record is still held here, so the new one must have another address.
    PersistentObject::clearCache<VXMediaRecord>();
    auto fresh = PersistentObject::allObjects<VXMediaRecord>();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0], record);
    EXPECT_EQ(fresh[0]->name(), record->name());
    EXPECT_EQ(fresh[0]->fullPath(), "/m/a'b.mp4");
    EXPECT_EQ(fresh[0]->fileLen(), 5368709120LL);
    ASSERT_TRUE(fresh[0]->createDate());
    // The date travels as text with a limited number of decimals, so it is compared with a
    // tolerance and not for equality.
    EXPECT_NEAR(fresh[0]->createDate()->timeIntervalSince1970(), 1700000000.25, 0.001);
    ASSERT_TRUE(fresh[0]->shortcutImage());
    EXPECT_EQ(fresh[0]->shortcutImage()->pixelWidth(), 4);
    EXPECT_FALSE(fresh[0]->lastPlayDate());

    ASSERT_TRUE(fresh[0]->deleteObject());
    EXPECT_EQ(sql("SELECT count(*) FROM v_x_media_record"), "0\n");
}

TEST_F(RecordsTest, ReadsATableMadeOutsideAndAddsTheColumnsAClassGained) {
    // Builds the older table by hand: no column for the file's length, creation date or picture, a
    // date kept as text, and the sequence standing at 4. The store has to cope with it as it is.
    sql("CREATE TABLE v_x_media_record (pk INTEGER PRIMARY KEY, name TEXT, file_name TEXT, full_path TEXT, "
        "duration TEXT, playback_progress INTEGER, last_play_date REAL); "
        "INSERT INTO v_x_media_record VALUES (4, 'old', 'old.avi', '/d/old.avi', '120', 30, "
        "'2020-01-02 03:04:05.0600'); "
        "CREATE TABLE SQLITESEQUENCE (name TEXT PRIMARY KEY, seq INTEGER); "
        "INSERT INTO SQLITESEQUENCE VALUES ('v_x_media_record', 4);");
    auto rows = PersistentObject::allObjects<GrownRecord>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->fileName(), "old.avi");
    EXPECT_EQ(rows[0]->playbackProgress(), 30);
    ASSERT_TRUE(rows[0]->lastPlayDate());
    EXPECT_EQ(rows[0]->lastPlayDateString(), "2020-01-02 03:04:05.0600");
    // The column is there after a read alone, before anything has been saved. It was declared
    // TEXT, matching what the property's getter hands out.
    EXPECT_EQ(sql("SELECT type FROM pragma_table_info('v_x_media_record') WHERE name='is_accelerated'"),
              "TEXT\n");

    auto added = std::make_shared<GrownRecord>();
    added->accelerated = true;
    ASSERT_TRUE(added->save());
    // The sequence stood at 4, so the next key is 5 and the old row is not overwritten.
    EXPECT_EQ(added->pk(), 5);
    EXPECT_EQ(sql("SELECT is_accelerated, typeof(is_accelerated) FROM v_x_media_record WHERE pk=5"),
              "1|text\n");
}

// Each case gives the stored duration, the reported one and the position, then what must remain.
// Of 100 seconds, 9 is too near the start and 10 is kept; 96 is kept and 97 falls back to 0. A
// length of 100.9 is stored as "100". A stored "5000" outlasts a report of 20000 but gives way to
// 14999.
TEST_F(RecordsTest, PlaybackPositionIsKeptOnlyAwayFromBothEnds) {
    struct Case {
        const char* storedDuration;
        double duration;
        int position;
        const char* expectedDuration;
        int expectedPosition;
    };
    const Case cases[] = {
        {nullptr, 100, 9, "100", 0},       {nullptr, 100, 10, "100", 10},
        {nullptr, 100, 96, "100", 96},     {nullptr, 100, 97, "100", 0},
        {nullptr, 100, 100, "100", 0},     {nullptr, 100.9, 150, "100", 0},
        {"5000", 20000, 300, "5000", 300}, {"5000", 14999, 300, "14999", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " " + std::to_string(c.position));
        auto record = VXMediaRecord::fileRecordWithFileName("a.mp4", "/a.mp4");
        // A null pointer stands for a record that has no duration yet, which differs from one with
        // an empty text.
        if (c.storedDuration) record->setDuration(std::string(c.storedDuration));
        record->setPlaybackProgress(c.position);
        record->savePlaybackTimeWithDuration(c.duration);
        EXPECT_EQ(record->duration(), c.expectedDuration);
        EXPECT_EQ(record->playbackProgress(), c.expectedPosition);
        // The test does not call save(), so storing the position must write the row itself.
        EXPECT_TRUE(record->existsInDatabase());
    }
}

TEST_F(RecordsTest, FileKindAndShareAddress) {
    // The given name has no extension, so the kind has to come from the path. The capital letters
    // in MKV show that case does not matter.
    auto record = VXMediaRecord::fileRecordWithFileName("movie", "/media/my film.MKV");
    EXPECT_EQ(record->fileType(), 1);
    record->setFileName(std::string("song.mp3"));
    EXPECT_EQ(record->fileType(), 1);  // the path's video kind is tested before the audio kind
    const std::string url = record->smartPlayerUrl();
    // Finding the text at position 0 is a test for how the address starts.
    EXPECT_EQ(url.rfind("http://", 0), 0u);
    // The media server's port is the run's own (the tests choose a free one), else its usual one.
    const std::string port = std::to_string(vexo::localMediaServerPort());
    // The full path follows "/N+/" with its own leading slash, hence the double slash. The space
    // becomes %20 while the slashes stay as they are.
    EXPECT_NE(url.find(":" + port + "/N+//media/my%20film.MKV"), std::string::npos) << url;
    // The address is meant for another device, where the loopback address would lead back to that
    // device itself.
    EXPECT_EQ(url.find("127.0.0.1"), std::string::npos);
    // A port in the user defaults takes the place of the earlier one. The next call already uses
    // it, so the address is built anew on each call.
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(23456), vexo::kEngineMediaServerPortKey);
    EXPECT_NE(record->smartPlayerUrl().find(":23456/N+/"), std::string::npos);
}

TEST(DeviceAddress, TheSecondUsableIPv4InterfaceIsTheDevicesAddress) {
    using vexo::ipAdress::ListedInterface;
    // Makes a list entry from dotted text. inet_pton writes the address in network byte order, the
    // form in which the system lists it.
    auto v4 = [](const char* name, const char* dotted) {
        ListedInterface entry{name, AF_INET, 0};
        inet_pton(AF_INET, dotted, &entry.address);
        return entry;
    };
    const ListedInterface v6{"eth1", AF_INET6, 0};
    struct Case {
        const char* what;
        std::vector<ListedInterface> listed;
        std::vector<std::string> down;
        std::string expected;
    } const cases[] = {
        {"loopback then wired", {v4("lo", "127.0.0.1"), v4("eth0", "10.0.0.2")}, {}, "10.0.0.2"},
        {"cellular and down interfaces skipped",
         {v4("lo", "127.0.0.1"), v4("pdp_ip0", "10.1.1.1"), v4("eth0", "10.0.0.2"), v4("wlan0", "192.168.1.5")},
         {"eth0"},
         "192.168.1.5"},
        {"an alias of the previous interface skipped",
         {v4("lo", "127.0.0.1"), v4("lo:1", "127.0.0.2"), v4("eth0", "10.0.0.2")}, {}, "10.0.0.2"},
        {"an IPv6 entry does not count", {v4("lo", "127.0.0.1"), v6, v4("eth1", "10.0.0.3")}, {}, "10.0.0.3"},
        {"loopback alone", {v4("lo", "127.0.0.1")}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The callback answers whether an interface is up, so a name in the case's down list gives
        // false.
        const auto usable = vexo::ipAdress::usableInterfaces(c.listed, [&](const std::string& name) {
            return std::find(c.down.begin(), c.down.end(), name) == c.down.end();
        });
        // The first usable entry is the loopback, so the address sits at index 1, and fewer than
        // two entries give an empty text. In the second case pdp_ip0 and the downed eth0 drop out,
        // leaving lo and wlan0, so the answer is 192.168.1.5.
        EXPECT_EQ(usable.size() > 1 ? usable[1].dottedAddress : std::string(), c.expected);
    }
    std::vector<ListedInterface> many;
    for (int i = 0; i < 40; ++i) many.push_back(v4(("if" + std::to_string(i)).c_str(), "10.0.0.1"));
    // The 40 names all differ and none is down, so no other rule removes them and the result shows
    // the limit of 32. The shared address does not make them duplicates.
    EXPECT_EQ(vexo::ipAdress::usableInterfaces(many, [](const std::string&) { return true; }).size(), 32u);
}

}  // namespace
