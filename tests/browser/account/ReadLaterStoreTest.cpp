// The read-later store: the file's form and its clamps, the display lists, refusals and the serial writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/account/KestoServicesManager.h"
#include "browser/account/ReadLaterDataManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Each test builds its own stores over a path in the test's home folder. Stores given no file path
// work on their list in memory, and a second store on the same path shows what was really written.
class ReadLaterStoreTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        path = home() + "/readitlater.plist";
        platform::NotificationCenter::defaultCenter()->addObserver(
            KSBrowserReadLaterDataChangeNotification, nullptr,
            [this](const platform::Notification&) { ++changes; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        KesuTest::TearDown();
    }
    // The status comes before the title because most tests vary only the status: 0 is unread and 1
    // is read.
    static std::shared_ptr<ReadLaterItemData> item(const std::string& url, int status,
                                                   const std::string& title = "t") {
        auto i = std::make_shared<ReadLaterItemData>();
        i->url = url;
        i->title = title;
        i->status = status;
        return i;
    }
    static std::vector<std::string> urls(const ReadLaterDataManager::List& list) {
        std::vector<std::string> out;
        for (const auto& i : list) out.push_back(i->url);
        return out;
    }
    std::string path;
    // Grows with each data-change notification, so tests compare it with a value noted earlier
    // rather than with a fixed number.
    int changes = 0;
};

TEST_F(ReadLaterStoreTest, TheFileIsReadBackWithItsClamps) {
    // A null url leaves the key out, while "" stores an empty one; the reader has to drop both.
    // The int arguments can lie outside the accepted range on purpose.
    auto entry = [](const char* url, int type, int status, int mark) {
        auto d = platform::Value::dictionary({{key_item_title, "T"},
                                              {key_item_txturl, "x"},
                                              {key_item_addtime, "now"},
                                              {key_item_type, type},
                                              {key_item_status, status},
                                              {key_item_localmark, mark}});
        if (url) d.set(key_item_url, url);
        return d;
    };
    // Only the first and last of the five entries are usable. The others lack a URL, have an empty
    // one, or are not dictionaries, and each is skipped without losing the entries after it.
    auto root =
        platform::Value::array({entry("http://a.test/", 7, 5, 9), entry(nullptr, 1, 1, 1), entry("", 1, 1, 1),
                                platform::Value("not a dictionary"), entry("http://b.test/", 2, 1, 4)});
    ASSERT_TRUE(platform::PropertyList::writeFile(root, path));
    ReadLaterDataManager store;
    store.setFilePath(path);
    ASSERT_EQ(urls(store.dataList()), (std::vector<std::string>{"http://a.test/", "http://b.test/"}));
    auto a = store.itemWithUrl("http://a.test/");
    // The first entry's out-of-range values do not all go the same way: type 7 comes down to 3,
    // while status 5 and mark 9 fall back to 0.
    EXPECT_EQ(a->type, 3);
    EXPECT_EQ(a->status, 0);
    EXPECT_EQ(a->localMark, 0);
    EXPECT_EQ(a->addTime.stringValue(), "now");
    // The store takes the URL as the text address and the service's copy as confirmed.
    EXPECT_EQ(a->txtUrl, "http://a.test/");
    auto b = store.itemWithUrl("http://b.test/");
    // Type 2 and status 1 are in range and survive unchanged, so the clamps do not simply reset
    // everything.
    EXPECT_EQ(b->type, 2);
    EXPECT_EQ(b->status, 1);
    EXPECT_EQ(b->localMark, 0);

    // Written values are clamped the same way.
    ReadLaterItemData odd;
    odd.url = "http://c.test/";
    odd.type = 7;
    odd.status = 5;
    odd.localMark = 9;
    auto d = odd.dictionaryForReadLaterItemData();
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[key_item_type].intValue(), 3);
    EXPECT_EQ((*d)[key_item_status].intValue(), 0);
    EXPECT_EQ((*d)[key_item_localmark].intValue(), 0);
    // addTime was never set on this item, and it reads back from the dictionary as an empty
    // string.
    EXPECT_EQ((*d)[key_item_addtime].stringValue(), "");
    // An item without a URL yields no dictionary at all, which matches the reader's refusal of
    // such entries.
    odd.url.clear();
    EXPECT_FALSE(odd.dictionaryForReadLaterItemData());
}

TEST_F(ReadLaterStoreTest, DisplayListsPutUnreadFirstAndLeaveOtherStatusesOut) {
    ReadLaterDataManager store;
    // D has status 2, neither unread nor read, so it shows up in none of the three lists below.
    // Within a group the stored order holds: A before C, then B.
    store.updateDataList({item("A", 0), item("B", 1), item("C", 0), item("D", 2)});
    EXPECT_EQ(urls(store.getDataListSeparatedByStatus()), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(urls(store.getDataListNotRead()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(urls(store.getDataListRead()), std::vector<std::string>{"B"});
}

TEST_F(ReadLaterStoreTest, AnAddOfAStoredURLIsRefusedSilently) {
    ReadLaterDataManager store;
    EXPECT_TRUE(store.addOneItem(item("A", 0)));
    // Taken after the accepted add, so that only notifications from the two refused adds would
    // change the count.
    int after = changes;
    // The URL alone decides what counts as a duplicate: a different status and title do not help,
    // and the stored item keeps its title "t".
    EXPECT_FALSE(store.addOneItem(item("A", 1, "other")));
    EXPECT_FALSE(store.addOneItem(nullptr));
    EXPECT_EQ(changes, after);
    EXPECT_EQ(store.dataList().size(), 1u);
    EXPECT_EQ(store.itemWithUrl("A")->title, "t");
}

TEST_F(ReadLaterStoreTest, TheWriterEndsWithTheLatestList) {
    ReadLaterDataManager store;
    store.setFilePath(path);
    // Many changes in quick succession give the writer a backlog, so an older list landing last
    // would show up in the file. Odd pages start as read, even ones as unread.
    for (int i = 0; i < 200; ++i) store.addOneItem(item("http://p.test/" + std::to_string(i), i % 2));
    // Removes 0, 3, ... 198, which is 67 of the 200 pages, and leaves 133.
    for (int i = 0; i < 200; i += 3) store.deleteOneItemByUrl("http://p.test/" + std::to_string(i));
    // Page 1 is not a multiple of 3, so it is still stored, and it started with status 1. This
    // last change shows in the file only if the latest list was written.
    store.setStatusOfItemByUrl("http://p.test/1", 0);
    // Without this wait the file could be read before the last write has reached it.
    store.waitUntilWritten();
    auto file = platform::PropertyList::readFile(path);
    ASSERT_TRUE(file && file->isArray());
    ASSERT_EQ(file->size(), store.dataList().size());
    // Comparing index by index checks the order of the file as well as its contents.
    for (std::size_t i = 0; i < store.dataList().size(); ++i) {
        EXPECT_EQ(file->at(i)[key_item_url].stringValue(), store.dataList()[i]->url);
        EXPECT_EQ(file->at(i)[key_item_status].intValue(), store.dataList()[i]->status);
    }
    EXPECT_EQ(store.itemWithUrl("http://p.test/1")->status, 0);

    // Deleting every item writes an empty list, so deleted pages do not come back.
    for (const auto& i : ReadLaterDataManager::List(store.dataList())) store.deleteOneItemByUrl(i->url);
    store.waitUntilWritten();
    // A fresh store has nothing in memory, so its list can come only from the file.
    ReadLaterDataManager reread;
    reread.setFilePath(path);
    EXPECT_TRUE(reread.dataList().empty());
}

TEST_F(ReadLaterStoreTest, TheClientReadsTheSavedListOnceItsFolderIsKnownAndKeepsTheDisplayType) {
    auto folder = home() + "/panel";
    std::filesystem::create_directories(folder);
    // The entry carries only a URL and a status; the other keys may be missing and the item is
    // still loaded.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        platform::Value::array(
            {platform::Value::dictionary({{key_item_url, "http://a.test/"}, {key_item_status, 1}})}),
        folder + "/readitlater.plist"));
    auto client = KestoServicesManager::getInstance();
    // The file already exists, but the client has no folder yet, so the list has to be empty here.
    EXPECT_TRUE(client->readLaterDataManager().dataList().empty());
    EXPECT_EQ(client->readLaterDataManager().collectionType(), 0);
    // Set before the folder is known, so loading the list afterwards must not disturb it.
    client->readLaterDataManager().setCollectionType(2);
    // The client is given the folder, not the file, and finds readitlater.plist inside it.
    client->setCachePath(folder);
    ASSERT_EQ(client->readLaterDataManager().dataList().size(), 1u);
    EXPECT_EQ(client->readLaterDataManager().itemWithUrl("http://a.test/")->status, 1);
    // A new store (the next launch) starts on the kept display type.
    ReadLaterDataManager next;
    // This store was given no file path, so the 2 cannot have come from the list file.
    EXPECT_EQ(next.collectionType(), 2);
}

}  // namespace
