/*
 * Checks how the library model lists local media files, keeps the record lists and the history in
 * step with the disk and the database, and has video details parsed in the background. Each test
 * builds its files in a fresh documents folder, then takes the shared model once it has loaded and
 * either scans the folder or adds records by hand. Results are read back from the model's lists,
 * from the records and, for stored rows, from the database through sqlite3. Rows that the model
 * should find at loading must be saved before the model is first asked for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "vexo/files/VXFilesManagerModel.h"
#include "vexo/files/VXOperationQueen.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "tests/support/CommandOutput.h"

namespace {

using namespace vexo;
using Model = VXRecordManagerModel;

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the function returns. An existing file is replaced.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string run(const std::string& command) { return kesu_test::commandOutput(command); }

// A set forgets the order, so tests about order look at front(), an index or a joined text
// instead. A record without a name counts as an empty string.
std::set<std::string> names(const Model::RecordList& list) {
    std::set<std::string> result;
    for (const auto& r : list) result.insert(r->fileName().value_or(""));
    return result;
}

class LibraryTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        // Set before the model loads, so the records go to a database of this test that sqlite3
        // can open by path.
        platform::PersistentStore::setDefaultPath(home() + "/library.sqlite3");
        documents = FileManagerCategory::documentsPath();
        platform::FileManager::defaultManager()->createDirectoryAtPath(documents + "/downloads", true);
        // The download folder is placed inside the documents folder, so a scan of both meets its
        // files twice.
        platform::UserDefaults::standardUserDefaults()->setString(documents + "/downloads",
                                                                  FileManagerCategory::kDownloadPathKey);
    }
    // The shared model loads in the background, so its lists may be read only after isLoaded()
    // turns true. The expectation does not stop the test: after 10 s without success the failure
    // is noted and the model is returned all the same.
    std::shared_ptr<VXFilesManagerModel> loadedModel() {
        auto model = VXFilesManagerModel::sharedVXFilesManagerModel();
        EXPECT_TRUE(runUntil([&] { return model->isLoaded(); }, 10));
        return model;
    }
    std::string documents;
};

TEST_F(LibraryTest, ScanListsMediaFilesOnceAndDropsFilesDeletedOutside) {
    player_test::FixtureFolder media;
    // A real clip of two seconds, needed where a file must be decodable. An empty path means that
    // it could not be made, and the test stops there.
    const std::string clip =
        media.Make("clip.mp4", "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -c:v mpeg4");
    ASSERT_FALSE(clip.empty());
    platform::FileManager::defaultManager()->copyItemAtPath(clip, documents + "/downloads/a.mp4");
    // One byte is enough, because listing goes by the extension and not by the content. The
    // capital letters check that case does not matter, and the file without an extension must not
    // be listed.
    writeFile(documents + "/b.MOV", "x");
    writeFile(documents + "/c.mp3", "x");
    writeFile(documents + "/noextension", "x");
    writeFile(documents + "/d.zefa", "<a href=\"vexo://1|00FF|x.mp4|\">x</a>");

    auto model = loadedModel();
    // The result tells whether the scan changed anything: true for the new files, then false when
    // nothing on disk has moved.
    EXPECT_TRUE(model->synLocalFiles());
    EXPECT_FALSE(model->synLocalFiles());
    // The download folder lies inside the documents folder: its file is answered twice, listed once.
    EXPECT_EQ(names(model->allRecords()), (std::set<std::string>{"a.mp4", "b.MOV", "c.mp3", "d.zefa"}));
    EXPECT_EQ(names(model->listOfType(Model::kListVideos)), (std::set<std::string>{"a.mp4", "b.MOV"}));
    EXPECT_EQ(names(model->listOfType(Model::kListAudios)), (std::set<std::string>{"c.mp3"}));
    ASSERT_TRUE(model->findRecordByName(documents + "/d.zefa"));
    // The address is taken from the link inside the file, not from the file's path.
    EXPECT_EQ(model->findRecordByName(documents + "/d.zefa")->url(), "vexo://1|00FF|x.mp4|");

    writeFile(documents + "/e.avi", "x");
    EXPECT_TRUE(model->synLocalFiles());
    // A file found later goes to the front, both in the full list and in the list of its kind.
    EXPECT_EQ(model->recordAtIndex(0)->fileName(), "e.avi");
    EXPECT_EQ(model->listOfType(Model::kListVideos).front()->fileName(), "e.avi");

    auto played = model->findRecordByName(documents + "/b.MOV");
    played->setLastPlayDate(platform::Date::now());
    model->addRecordToHistory(played);
    ASSERT_EQ(model->listOfType(Model::kListHistory).size(), 1u);
    // The file is deleted behind the model's back; the next scan has to remove its record from the
    // lists, the history and the database.
    std::remove((documents + "/b.MOV").c_str());
    EXPECT_TRUE(model->synLocalFiles());
    EXPECT_FALSE(model->findRecordByName(documents + "/b.MOV"));
    EXPECT_TRUE(model->listOfType(Model::kListHistory).empty());
    const std::string db = home() + "/library.sqlite3";
    EXPECT_EQ(run("sqlite3 '" + db + "' \"SELECT count(*) FROM v_x_video_record WHERE file_name='b.MOV'\""),
              "0\n");
    // Four files were listed at first, e.avi made five, and the loss of b.MOV leaves four.
    EXPECT_EQ(run("sqlite3 '" + db + "' \"SELECT count(*) FROM v_x_video_record\""), "4\n");
    EXPECT_NE(run("sqlite3 '" + db + "' \"PRAGMA table_info(v_x_video_record)\"").find("|category_i_d|TEXT|"),
              std::string::npos);
}

TEST_F(LibraryTest, ThumbnailAskQueuesOneParseAndUndecodableFilesGetThePlaceholderOnce) {
    player_test::FixtureFolder media;
    const std::string clip =
        media.Make("clip.mp4", "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -c:v mpeg4");
    ASSERT_FALSE(clip.empty());
    platform::FileManager::defaultManager()->copyItemAtPath(clip, documents + "/good.mp4");
    writeFile(documents + "/bad.mp4", "not a movie");
    writeFile(documents + "/song.mp3", "x");
    auto model = loadedModel();
    model->synLocalFiles();

    // The counters are atomic because the notification may arrive on a thread other than the
    // test's.
    std::atomic<int> parsed{0};
    std::atomic<int> carryRecord{0};  // the record is the object and the user info's "obj"
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_DidFinishVideoInfoParse, nullptr, [&](const platform::Notification& n) {
            auto record = n.objectAs<VXVideoRecord>();
            if (record && n.userObjectAs<VXVideoRecord>("obj") == record) ++carryRecord;
            ++parsed;
        });
    // The model hands out base records; the cast relies on them having been made as video records.
    auto good = std::static_pointer_cast<VXVideoRecord>(model->findRecordByName(documents + "/good.mp4"));
    auto bad = std::static_pointer_cast<VXVideoRecord>(model->findRecordByName(documents + "/bad.mp4"));
    auto song = std::static_pointer_cast<VXVideoRecord>(model->findRecordByName(documents + "/song.mp3"));
    // The first ask finds no image, answers null and queues the parse; the image is there once the
    // notification has come.
    EXPECT_FALSE(good->shortcutImage());
    EXPECT_FALSE(good->shortcutImage());  // a second ask queues nothing more
    EXPECT_FALSE(bad->shortcutImage());
    EXPECT_FALSE(song->shortcutImage());
    ASSERT_TRUE(runUntil([&] { return parsed.load() >= 2; }, 20));
    // One parse each for good.mp4 and bad.mp4. A repeated parse or one for the audio file would
    // raise the count above 2.
    EXPECT_EQ(parsed.load(), 2);
    EXPECT_EQ(carryRecord.load(), 2);
    EXPECT_EQ(good->categoryID(), "1");
    ASSERT_TRUE(good->shortcutImage());
    // The width is that of the generated clip, 160x120, so the image comes from the movie and is
    // not the placeholder.
    EXPECT_EQ(good->shortcutImage()->pixelWidth(), 160);
    EXPECT_EQ(good->resolution(), "160x120");
    // The category keeps the outcome of the parse: "1" after a decoded file, "2" after one that
    // could not be decoded, and no value for the song, which was never queued.
    EXPECT_EQ(bad->categoryID(), "2");
    EXPECT_EQ(bad->bitrate(), "0KB/s");
    EXPECT_TRUE(bad->shortcutImage());
    EXPECT_FALSE(bad->isNeedToParse());
    EXPECT_EQ(song->categoryID(), std::nullopt);
}

TEST_F(LibraryTest, AStoredUnfinishedParseIsNotParsedAgain) {
    writeFile(documents + "/left.mp4", "not a movie");
    auto stored = VXVideoRecord::fileRecordWithFileName("left.mp4", documents + "/left.mp4");
    // This value in a stored row marks a parse that was begun but not finished.
    stored->setCategoryID(std::string("0"));
    ASSERT_TRUE(stored->save());
    // Without this the model could get the cached object back instead of a record read from the
    // database.
    platform::PersistentObject::clearCache<VXVideoRecord>();

    auto model = loadedModel();
    auto record = std::static_pointer_cast<VXVideoRecord>(model->findRecordByName(documents + "/left.mp4"));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->isNeedToParse());
    std::atomic<int> parsed{0};
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_DidFinishVideoInfoParse, nullptr, [&](const platform::Notification&) { ++parsed; });
    EXPECT_FALSE(record->shortcutImage());
    // The queue has to be empty before the count is read; otherwise a zero could also mean that a
    // parse is still waiting.
    VXOperationQueen::sharedVXOperationQueen()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(parsed.load(), 0);
    EXPECT_EQ(record->categoryID(), "0");
}

TEST_F(LibraryTest, ModelBaseKeepsOneRecordPerPathAndHistoryByPath) {
    auto model = loadedModel();
    writeFile(documents + "/a.mp4", "x");
    auto first = VXVideoRecord::fileRecordWithFileName("a.mp4", documents + "/a.mp4");
    // Larger than 2147483647, the limit of a signed 32-bit number, so the length and the sum must
    // be kept in 64 bits.
    first->setFileLen(3000000000LL);
    model->addRecord(first);
    auto twin = VXVideoRecord::fileRecordWithFileName("a.mp4", documents + "/a.mp4");
    model->addRecord(twin);
    EXPECT_EQ(model->count(), 1);
    // The second record for the same path is turned away altogether: neither listed nor saved.
    EXPECT_FALSE(twin->existsInDatabase());
    EXPECT_EQ(model->getAllFileSize(), 3000000000LL);

    model->setCurrentListType(7);
    // An unknown list type gives no list at all, while a known type without records gives an empty
    // one.
    EXPECT_FALSE(model->currentTypeRecords());
    model->setCurrentListType(Model::kListHistory);
    EXPECT_TRUE(model->currentTypeRecords()->empty());

    first->setLastPlayDate(platform::Date(1000));
    model->addRecordToHistory(first);
    twin->setLastPlayDate(platform::Date(2000));
    // The question is answered by path, so the other object counts as well. The call also passes
    // the newer date on: first had 1000 and has 2000 afterwards.
    EXPECT_TRUE(model->isRecordInHistroy(twin));
    EXPECT_EQ(first->lastPlayDate()->timeIntervalSince1970(), 2000);
    EXPECT_EQ(model->currentTypeRecords()->size(), 1u);

    // Removing while history shows ends only the place in history.
    model->removeRecord(first);
    EXPECT_TRUE(FileManagerCategory::fileExistsInPath(documents + "/a.mp4"));
    EXPECT_FALSE(first->lastPlayDate());
    EXPECT_EQ(model->count(), 1);
    EXPECT_EQ(model->listOfType(Model::kListVideos).size(), 1u);
    EXPECT_TRUE(model->listOfType(Model::kListHistory).empty());

    model->setCurrentListType(Model::kListVideos);
    // The same call as above, but with the video list current, so now the file and the record go
    // too.
    model->removeRecord(first);
    EXPECT_FALSE(FileManagerCategory::fileExistsInPath(documents + "/a.mp4"));
    EXPECT_EQ(model->count(), 0);
}

// A download model stand-in that only notes the tasks it is asked to remove.
class NotingDownloads : public Model {
public:
    NotingDownloads() : Model(true) {}
    // The task is noted and not removed from the list, so the test can tell which object the
    // library model passed on.
    void removeRecord(const RecordPtr& record) override { removed.push_back(record); }
    RecordList removed;
};

TEST_F(LibraryTest, PlayedRecordsJoinHistoryAtTheFrontSortByDateTextAndDeletingAFileEndsItsTask) {
    auto model = loadedModel();
    auto downloads = std::make_shared<NotingDownloads>();
    // The registration is static and outlives the test, so it is taken back at the end.
    Model::registerDownloadModel(downloads);
    struct Entry {
        const char* name;
        double playedAt;
    } const entries[] = {{"b.mp4", 3000}, {"a.mp4", 1000}, {"c.mp4", 2000}};
    // Adding a record that has a play date also puts it into the history, at the front whatever
    // the date: after the loop c.mp4 from 2000 leads, although b.mp4 was played at 3000.
    for (const Entry& e : entries) {
        writeFile(documents + "/" + e.name, "x");
        auto record = VXVideoRecord::fileRecordWithFileName(e.name, documents + "/" + e.name);
        record->setLastPlayDate(platform::Date(e.playedAt));
        model->addRecord(record);
        // The newest record leads both its kind list and the history.
        EXPECT_EQ(model->listOfType(Model::kListVideos).front(), record);
        EXPECT_EQ(model->listOfType(Model::kListHistory).front(), record);
    }
    // The list is dereferenced unchecked, so a valid list type must be current when it is asked
    // for.
    auto order = [](const std::optional<Model::RecordList>& list) {
        std::string text;
        for (const auto& r : *list) text += r->fileName().value_or("") + " ";
        return text;
    };
    model->setCurrentListType(Model::kListHistory);
    // By date 1000, 2000, 3000 the order is a, c, b; the sort by name further down gives a, b, c.
    EXPECT_EQ(order(model->currentRecordsWithDateAscending(true)), "a.mp4 c.mp4 b.mp4 ");
    EXPECT_EQ(order(model->currentRecordsWithDateAscending(false)), "b.mp4 c.mp4 a.mp4 ");
    model->setCurrentListType(Model::kListVideos);
    EXPECT_EQ(order(model->currentRecordsWithAscending(true)), "a.mp4 b.mp4 c.mp4 ");

    // A task of the download model owns c.mp4: deleting the local file removes the task too.
    auto task = VXVideoRecord::fileRecordWithFileName("c.mp4", documents + "/c.mp4");
    downloads->addRecord(task);
    // The video list is current here, so the file itself is deleted. The task is a separate record
    // object and is found through the path that both share.
    model->removeRecord(model->findRecordByName(documents + "/c.mp4"));
    ASSERT_EQ(downloads->removed.size(), 1u);
    EXPECT_EQ(downloads->removed[0], task);
    EXPECT_FALSE(FileManagerCategory::fileExistsInPath(documents + "/c.mp4"));
    Model::registerDownloadModel({});
}

}  // namespace
