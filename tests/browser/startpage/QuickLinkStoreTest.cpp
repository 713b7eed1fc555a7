// The quick-link store and the navigation data manager: the file in the cache folder, address comparison,
// the answers of add, delete and move, the saves and the listeners told after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/NavDataManager.h"
#include "browser/startpage/QuickLinkData.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/KesuTest.h"

using browser::NavData;
using browser::NavDataManager;
using browser::QuickLinkData;
using platform::Value;

namespace {

// Not "link": the system call of that name would take two string literals.
Value quickLink(const std::string& title, const std::string& url, const std::string& img = "") {
    // The three keys are stored even when the image is empty, so a comparison of whole values also
    // covers "img".
    return Value::dictionary({{"title", title}, {"url", url}, {"img", img}});
}

// Values come out in list order, so comparing the result with an expected vector checks positions
// as well as content.
std::vector<std::string> field(const Value& links, const char* key) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < links.size(); ++i) out.push_back(links.at(i)[key].stringValue());
    return out;
}

// Records each notification together with the titles the file held at that moment, which lets a
// test prove that the write came before the call. Several listeners may share one `order` vector
// to show who was told first.
struct Listener : browser::NavDataNotifier {
    struct Call {
        int category;
        bool mainThread;
        std::vector<std::string> titlesOnDisk;
    };
    std::string file;
    std::vector<Call> calls;
    std::vector<std::string>* order = nullptr;
    std::string name;
    void navDataChanged(NavDataManager&, int category) override {
        // The file is read inside the callback because a later save may already have rewritten it
        // by the time the test looks. An unreadable file and a stored empty list both give an
        // empty vector.
        auto disk = platform::PropertyList::readDictionaryFile(file);
        calls.push_back({category, platform::RunLoop::isMainThread(),
                         disk ? field((*disk)["content"], "title") : std::vector<std::string>{}});
        // The vector belongs to the test and has to outlive the listener's registration; null
        // means that the order is not recorded.
        if (order) order->push_back(name);
    }
};

}  // namespace

// The cache folder is created and set before the manager is fetched, so the file the tests write
// by hand is the one the manager reads and saves.
class QuickLinkStoreTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        cache = home() + "/startpage";
        std::filesystem::create_directories(cache);
        browser::LMPluginStartView::setCachePath(cache);
        manager = NavDataManager::getInstance();
        file = cache + "/startview_quicklink.plist";
    }
    // Asks the manager, which may load the file to answer, while titlesOnDisk() goes round it. The
    // two can differ until a pending save has run, so tests wait for a listener's call before
    // comparing the file.
    std::vector<std::string> titles() { return field(manager->getNavData(0)["content"], "title"); }
    std::vector<std::string> titlesOnDisk() {
        auto disk = platform::PropertyList::readDictionaryFile(file);
        return disk ? field((*disk)["content"], "title") : std::vector<std::string>{};
    }
    // The path is filled in before registration because the callback reads that file.
    std::shared_ptr<Listener> listen() {
        auto listener = std::make_shared<Listener>();
        listener->file = file;
        manager->addDelegate(listener);
        return listener;
    }
    // Replaces the stored list by `count` own links named L0, L1, ... and waits until the file holds them.
    void storeLinks(int count) {
        Value content = Value::array();
        for (int i = 0; i < count; ++i)
            content.append(quickLink("L" + std::to_string(i), "http://l" + std::to_string(i) + ".example/"));
        // A failed assertion in a helper ends the helper and not the calling test, which would
        // then go on with the old file.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"category", "QuickLink"}, {"content", content}}), file));
    }

    std::string cache, file;
    std::shared_ptr<NavDataManager> manager;
};

TEST_F(QuickLinkStoreTest, AddressesAreComparedInNormalisedForm) {
    struct Case {
        const char* stored;
        const char* asked;
        bool found;
    } cases[] = {
        {"a.com", "http://www.a.com/", true},
        {"http://www.a.com/", "a.com", true},
        {"a.com", "https://a.com", false},
        {"b", "http://a.com/http://b", false},  // both "http://" go: "a.com/b"
        {"a.com/b", "http://a.com/http://b", true},
        {"A.com", "a.com", false},     // case counts
        {"a.com//", "a.com/", false},  // only one trailing "/" is dropped
    };
    for (const auto& c : cases) {
        // Each case gets an empty file and a new store, because links left by the case before
        // could match the address asked for.
        storeLinks(0);
        auto store = std::make_shared<QuickLinkData>();
        ASSERT_EQ(store->addNavData(quickLink("S", c.stored)), NavData::kAdded);
        // Existence is asked before the add, since a successful add would itself make the answer
        // true.
        EXPECT_EQ(store->navDataExists(quickLink("Q", c.asked)), c.found) << c.stored << " vs " << c.asked;
        EXPECT_EQ(store->addNavData(quickLink("Q", c.asked)),
                  c.found ? NavData::kAlreadyPresent : NavData::kAdded)
            << c.stored << " vs " << c.asked;
    }
}

// The expected titles are read from the package's own list, so the test holds whatever links the
// package ships.
TEST_F(QuickLinkStoreTest, FirstUseSeedsTheCacheFileFromThePackage) {
    ASSERT_FALSE(std::filesystem::exists(file));
    auto seed = platform::PropertyList::readDictionaryFile(QuickLinkData::seedPath());
    ASSERT_TRUE(seed);
    std::vector<std::string> expected = field((*seed)["content"], "title");
    // With an empty seed the comparisons below would hold even if nothing had been copied.
    ASSERT_FALSE(expected.empty());
    // This first read is what creates the cache file, so it has to come before the checks on the
    // file.
    EXPECT_EQ(titles(), expected);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(titlesOnDisk(), expected);
}

TEST_F(QuickLinkStoreTest, AFailedSeedCopyReadsThePackageAndStillSavesToTheCache) {
    // The cache folder is missing, so the copy fails; the package's list is read instead.
    browser::LMPluginStartView::setCachePath(home() + "/missing");
    auto store = std::make_shared<QuickLinkData>();
    // The flag tells reading from saving: true gives the file to read, here the package's because
    // no copy could be made, and false gives the file to save to, which stays in the cache folder.
    EXPECT_EQ(store->plistPath(true), QuickLinkData::seedPath());
    EXPECT_GT(store->getNavData()["content"].size(), 0u);
    EXPECT_EQ(store->plistPath(false), home() + "/missing/startview_quicklink.plist");

    // With no cache folder at all the package's list is read and the list has no file: a save writes
    // nothing and still tells the owner.
    browser::LMPluginStartView::setCachePath("");
    auto homeless = std::make_shared<QuickLinkData>();
    struct Owner : browser::OperationDoneDelegate {
        int saves = 0;
        void operationDone(browser::NavData&, int) override { ++saves; }
    };
    // Held in a local so that the owner is still alive when the save reports back.
    auto owner = std::make_shared<Owner>();
    homeless->setDoneDelegate(owner);
    EXPECT_EQ(homeless->plistPath(true), QuickLinkData::seedPath());
    EXPECT_EQ(homeless->plistPath(false), "");
    EXPECT_EQ(homeless->addNavData(quickLink("Homeless", "http://homeless.example/")), 0);
    // The report arrives later through the run loop and not within addNavData, hence the wait.
    EXPECT_TRUE(runUntil([&] { return owner->saves == 1; }));
}

// The list holds at most 14 links. Twelve are stored, "New" and "Last" bring it to 14, and "Over"
// is refused. "Again" is tried while there is still room, so its answer comes from matching L3 and
// not from a full list.
TEST_F(QuickLinkStoreTest, AddAnswersAddedPresentOrFullAndSavesInOrder) {
    storeLinks(12);
    auto listener = listen();
    EXPECT_EQ(manager->addNavData(quickLink("New", "http://new.example", "QuickLink_new.png"), 0),
              NavData::kAdded);
    EXPECT_EQ(manager->addNavData(quickLink("Again", "http://www.l3.example/"), 0), NavData::kAlreadyPresent);
    EXPECT_EQ(manager->addNavData(quickLink("Last", "last.example"), 0), NavData::kAdded);
    EXPECT_EQ(manager->addNavData(quickLink("Over", "over.example"), 0), NavData::kListFull);
    EXPECT_EQ(titles().size(), 14u);
    // Four adds lead to two calls: a refused or duplicate link causes no save.
    ASSERT_TRUE(runUntil([&] { return listener->calls.size() == 2; }));
    EXPECT_EQ(titlesOnDisk().size(), 14u);
    EXPECT_EQ(titlesOnDisk().back(), "Last");
    // Links are appended, so "New" follows L0 to L11 at index 12. The whole value is compared to
    // show that the image name is kept too.
    auto stored = manager->getNavData(0)["content"].at(12);
    EXPECT_EQ(stored, quickLink("New", "http://new.example", "QuickLink_new.png"));
}

// Two links share a title, so the address has to decide which one goes.
TEST_F(QuickLinkStoreTest, DeleteRemovesTheLinkWithTheTitleAndAddress) {
    Value content = Value::array();
    content.append(quickLink("Same", "http://one.example/"));
    content.append(quickLink("Same", "http://two.example/"));
    content.append(quickLink("Other", "http://three.example/"));
    ASSERT_TRUE(platform::PropertyList::writeFile(
        Value::dictionary({{"category", "QuickLink"}, {"content", content}}), file));
    auto listener = listen();

    manager->deleteNavData(quickLink("Same", "two.example"), 0);
    EXPECT_EQ(field(manager->getNavData(0)["content"], "url"),
              (std::vector<std::string>{"http://one.example/", "http://three.example/"}));
    // Without an address the first link of that title goes; a title matching nothing changes nothing.
    manager->deleteNavData(Value::dictionary({{"title", "Same"}}), 0);
    manager->deleteNavData(quickLink("Nobody", "http://one.example/"), 0);
    // A null link is accepted and removes nothing.
    manager->deleteNavData(Value(), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Other"}));
    // Two of the four requests removed a link, and just those two were saved.
    ASSERT_TRUE(runUntil([&] { return listener->calls.size() == 2; }));
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Other"}));
}

// The target is the link's final index: moving 0 to 13 in a list of 14 gives L1 to L13 followed by
// L0. Valid indexes run from 0 to 13, so 14 on either side and -1 are ignored and cause no save.
TEST_F(QuickLinkStoreTest, MoveReordersAndIgnoresIndexesOutOfRange) {
    storeLinks(14);
    auto listener = listen();
    manager->moveNavDataFromIndex(0, 13, 0);
    manager->moveNavDataFromIndex(14, 0, 0);
    manager->moveNavDataFromIndex(0, 14, 0);
    manager->moveNavDataFromIndex(-1, 0, 0);
    std::vector<std::string> expected;
    for (int i = 1; i < 14; ++i) expected.push_back("L" + std::to_string(i));
    expected.push_back("L0");
    EXPECT_EQ(titles(), expected);
    ASSERT_TRUE(runUntil([&] { return listener->calls.size() == 1; }));
    EXPECT_EQ(titlesOnDisk(), expected);
}

// An empty list in memory counts as not loaded, so the next read goes back to the file.
TEST_F(QuickLinkStoreTest, AnEmptiedListIsReadFromTheFileAgain) {
    storeLinks(1);
    auto listener = listen();
    // An empty address acts like a missing one, and the title alone selects the link.
    manager->deleteNavData(quickLink("L0", ""), 0);
    // The save of the empty list has to be finished before the file is rewritten below, or it
    // could overwrite the two new links.
    ASSERT_TRUE(runUntil([&] { return listener->calls.size() == 1; }));
    EXPECT_TRUE(titlesOnDisk().empty());
    storeLinks(2);  // written by someone else meanwhile
    EXPECT_EQ(titles(), (std::vector<std::string>{"L0", "L1"}));
}

TEST_F(QuickLinkStoreTest, ListenersHearEachSaveOnceInOrderOnTheMainThreadAfterTheWrite) {
    storeLinks(3);
    std::vector<std::string> order;
    auto first = listen();
    auto second = listen();
    first->order = second->order = &order;
    first->name = "first";
    second->name = "second";
    manager->addDelegate(first);  // already registered: still told once

    // "N" is added at index 3, behind L0 to L2, and the move then brings it to the front.
    manager->addNavData(quickLink("N", "n.example"), 0);
    manager->moveNavDataFromIndex(3, 0, 0);
    // The second listener is told last, so once it has two calls the first one has them too.
    ASSERT_TRUE(runUntil([&] { return second->calls.size() == 2; }));
    ASSERT_EQ(first->calls.size(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first", "second"}));
    for (const auto& call : first->calls) {
        EXPECT_EQ(call.category, 0);
        EXPECT_TRUE(call.mainThread);
    }
    // The file is written before the listeners hear of the save (a later save may already have run).
    EXPECT_EQ(first->calls[0].titlesOnDisk.size(), 4u);
    // No save follows this one, so the exact order on disk is known here; for the first call just
    // the count is, as both saves write four links.
    EXPECT_EQ(first->calls[1].titlesOnDisk, (std::vector<std::string>{"N", "L0", "L1", "L2"}));

    manager->removeDelegate(first);
    manager->deleteNavData(quickLink("N", ""), 0);
    // The remaining listener's third call proves that the save was announced, so the unchanged
    // count of the removed one means something.
    ASSERT_TRUE(runUntil([&] { return second->calls.size() == 3; }));
    EXPECT_EQ(first->calls.size(), 2u);
}

TEST_F(QuickLinkStoreTest, SavesRunWhileTheMainThreadKeepsChangingTheList) {
    // Under the thread sanitizer this shows whether a save reads the list the main thread is changing.
    storeLinks(10);
    auto listener = listen();
    auto copy = manager->getNavData(0);
    // In rounds ending in 0 or 5 both indexes are equal, for example 5 and 15 % 10 = 5. Such a
    // move is still saved and announced, so 200 rounds give 200 calls, and saves are not merged.
    for (int round = 0; round < 200; ++round) manager->moveNavDataFromIndex(round % 10, (round * 3) % 10, 0);
    EXPECT_EQ(copy["content"].size(), 10u);  // a handed-out copy does not follow the store
    ASSERT_TRUE(runUntil([&] { return listener->calls.size() == 200; }));
    // After the last announced save the file has caught up with the list in memory.
    EXPECT_EQ(titlesOnDisk(), titles());
}

// Category 0 has a store and refuses a null link. Category 1 has none: a link counts as already
// present there, so nothing is added, and the other queries answer null or an empty path.
TEST_F(QuickLinkStoreTest, ManagerAnswersForMissingLinksAndCategoriesWithoutAStore) {
    EXPECT_EQ(manager->addNavData(Value(), 0), NavData::kNotTaken);
    EXPECT_FALSE(manager->navDataExists(Value(), 0));
    EXPECT_EQ(manager->addNavData(quickLink("A", "a.example"), 1), NavData::kAlreadyPresent);
    EXPECT_TRUE(manager->navDataExists(quickLink("A", "a.example"), 1));
    EXPECT_TRUE(manager->getNavData(1).isNull());
    EXPECT_EQ(manager->categoryCollection(1), nullptr);
    EXPECT_EQ(manager->plistPath(true, 1), "");
    EXPECT_EQ(manager->getImage("QuickLink_default_icon.png", 1), nullptr);
    EXPECT_EQ(manager->plistPath(false, 0), file);
}

TEST_F(QuickLinkStoreTest, TheCatalogueFileIsCopiedOnceAndNeverReplaced) {
    std::string path = NavDataManager::getNavHolderPlistFilePath();
    ASSERT_EQ(path, cache + "/startview_nav_holder.plist");
    auto catalogue = platform::PropertyList::readDictionaryFile(path);
    ASSERT_TRUE(catalogue);
    EXPECT_EQ((*catalogue)["category"].size(), 15u);

    // The replacement has no "category" key, yet the second request has to leave it alone: the
    // file's existence decides, not its content.
    ASSERT_TRUE(platform::PropertyList::writeFile(Value::dictionary({{"version", "mine"}}), path));
    EXPECT_EQ(NavDataManager::getNavHolderPlistFilePath(), path);
    EXPECT_EQ((*platform::PropertyList::readDictionaryFile(path))["version"].stringValue(), "mine");
}

TEST_F(QuickLinkStoreTest, TheCatalogueMarksSitesAStoredLinkNamesByTitleAndAddress) {
    Value content = Value::array();
    content.append(quickLink("News 1", "news1.example"));  // the catalogue's site, written differently
    content.append(quickLink("Video 1", "http://my-video.example/"));  // only the name is shared
    // The links have to be on disk before the collection is requested, because the selection marks
    // are worked out from them.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        Value::dictionary({{"category", "QuickLink"}, {"content", content}}), file));
    auto collection = manager->categoryCollection(0);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->version(), "1");
    EXPECT_EQ(collection->originalCategories().size(), 15u);
    auto news = collection->channelForKey("news1");
    auto video = collection->channelForKey("video1");
    ASSERT_TRUE(news && video);
    EXPECT_TRUE(news->isSelected);
    EXPECT_FALSE(video->isSelected);
    // The site keeps the catalogue's spelling of the address; the matching link's spelling is not
    // taken over.
    EXPECT_EQ(news->url, "http://www.news1.example/");
}
