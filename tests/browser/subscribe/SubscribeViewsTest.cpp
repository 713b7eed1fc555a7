// The channel picker: it fills from the store once the pictures are ready, subscribes through its buttons
// (the 62nd is refused with the alert), the category column's quick-link row and scrolling, the empty
// message, the microblog badge, and the row tap notification.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "browser/shell/utilities/BusyViewController.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/views/ChannelListDecorations.h"
#include "browser/subscribe/views/SubscribeImages.h"
#include "browser/subscribe/views/SubscribeViewController.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class SubscribeViewsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        platform::Screen::mainScreen()->setSize({768, 1024});
        platform::Screen::mainScreen()->setScale(1);
        // No picture downloads leave the machine.
        LMPluginBridge::sharedInstance()->setReaderServerInfo({"http://127.0.0.1:9", "3.1", "1"});
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        KesuTest::TearDown();
    }

    // A collection of `categories` categories with `channels` feed channels each, and one microblog.
    static std::shared_ptr<CategoryCollectionWrapper> catalogue(int categories, int channels) {
        auto collection = std::make_shared<CategoryCollection>();
        for (int c = 0; c < categories; ++c) {
            std::string name = "Category " + std::to_string(c);
            collection->addCategory(name);
            for (int i = 0; i < channels; ++i) {
                std::string key = "c" + std::to_string(c) + "-" + std::to_string(i);
                collection->addChannel(key, kChannelTypeFeed, "Channel " + key, "About " + key, key + ".jpg",
                                       name, false, key, 10);
            }
        }
        if (categories > 0)
            collection->addChannel("mb", kChannelTypeMicroblog, "Micro", "", "mb.jpg", "Category 0", false,
                                   "", 10);
        return std::make_shared<CategoryCollectionWrapper>(collection);
    }

    std::shared_ptr<platform::Window> window;
};

TEST_F(SubscribeViewsTest, ThePickerFillsSubscribesAndRefusesTheSixtySecond) {
    auto picker = ReaderSubscribeViewController::create(kChannelTypeAll, false);
    window = platform::Window::create(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto view = picker->view();
    view->setFrame(platform::Rect(34, 200, SubscribeViewController::suggestedWidth(), 540));
    window->addSubview(view);
    picker->viewDidAppear(false);
    EXPECT_TRUE(picker->busyVC()->busyView()->superview());
    ASSERT_TRUE(
        runUntil([&] { return picker->sourceCollection && !picker->busyVC()->busyView()->superview(); }, 5));
    EXPECT_EQ(picker->channelsView->description, "已经选择 3 个");
    auto collectionView = picker->channelsView->channelIconTable();
    EXPECT_EQ(collectionView->tblCategory()->numberOfRowsInSection(0), 4);
    ASSERT_TRUE(collectionView->tblChannel()->category());
    EXPECT_EQ(collectionView->tblChannel()->category()->name, "新闻");

    // Subscribing through a row's button updates the summary and the button's picture.
    auto cell = std::dynamic_pointer_cast<ChannelTableCell>(
        collectionView->tblChannel()->cellForRowAtIndexPath(platform::IndexPath{0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->channelIconView()->channel()->key, "news.local");
    cell->subscribeBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(picker->channelsView->description, "已经选择 4 个");
    auto buttonImage = [&](long row, unsigned state) {
        collectionView->tblChannel()->layoutIfNeeded();
        auto shown = std::dynamic_pointer_cast<ChannelTableCell>(
            collectionView->tblChannel()->cellForRowAtIndexPath(platform::IndexPath{0, row}));
        if (!shown) return std::shared_ptr<platform::Image>();
        shown->layoutIfNeeded();
        return shown->subscribeBtn()->imageForState(state);
    };
    EXPECT_EQ(buttonImage(1, platform::ControlStateNormal), subscribeImage("btn_rssalready.png"));
    EXPECT_EQ(buttonImage(1, platform::ControlStateHighlighted), subscribeImage("btn_rssalready.png"));

    window->layoutIfNeeded();
    auto snapshot = platform::Application::sharedApplication()->screenSnapshot(1.0);
    ASSERT_TRUE(snapshot);
    // KESU_PICKER_PNG names a place to keep the picture for a look.
    const char* keep = std::getenv("KESU_PICKER_PNG");
    std::string png = keep ? keep : home() + "/picker.png";
    EXPECT_TRUE(platform::FileManager::writeToFile(snapshot->pngData(), png, true));

    // Fill the selection to 61, then one more through a button.
    auto collection = picker->sourceCollection->originalCollection();
    collection->addCategory("more");
    for (int i = 0; collection->selectedCount() < 61; ++i) {
        auto channel = collection->addChannel("x" + std::to_string(i), 1, "X", "", "", "more", false, "", 1);
        channel->doSelect();
    }
    cell = std::dynamic_pointer_cast<ChannelTableCell>(
        collectionView->tblChannel()->cellForRowAtIndexPath(platform::IndexPath{0, 2}));
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->channelIconView()->channel()->isSelected);
    cell->subscribeBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(collectionView->lastAlert());
    EXPECT_EQ(collectionView->lastAlert()->message(), "订阅的频道已达上限，请先取消一些订阅");
    EXPECT_FALSE(cell->channelIconView()->channel()->isSelected);
    EXPECT_EQ(buttonImage(2, platform::ControlStateNormal), subscribeImage("btn_rssadd.png"));
    EXPECT_EQ(buttonImage(2, platform::ControlStateHighlighted), subscribeImage("btn_rssadd_pressed.png"));
    EXPECT_EQ(collection->selectedCount(), 61u);
}

TEST_F(SubscribeViewsTest, TheSummaryFollowsTheCatalogueThatArrivedLast) {
    // A new catalogue reaching an open picker brings a new collection: the summary counts its choices.
    auto picker = ReaderSubscribeViewController::create(kChannelTypeAll, false);
    picker->sourceCollection = catalogue(2, 2);
    picker->handleChannelImagesReady();
    auto fresh = catalogue(2, 2);
    picker->sourceCollection = fresh;
    picker->handleChannelImagesReady();
    EXPECT_EQ(picker->channelsView->description, "已经选择 0 个");
    fresh->objectAtIndex(0)->channels[0]->doSelect();
    EXPECT_EQ(picker->channelsView->description, "已经选择 1 个");
}

TEST_F(SubscribeViewsTest, EachCatalogueSetUpObservesTheReadyPicturesUntilThePickerGoes) {
    auto center = platform::NotificationCenter::defaultCenter();
    const std::size_t before = center->observerCount();
    auto picker = ReaderSubscribeViewController::create(kChannelTypeAll, false);
    const std::size_t made = center->observerCount();
    picker->setupSourceCollection();
    ASSERT_TRUE(picker->sourceCollection);
    EXPECT_EQ(center->observerCount(), made + 1);
    picker->setupSourceCollection();
    EXPECT_EQ(center->observerCount(), made + 2);
    picker.reset();
    EXPECT_EQ(center->observerCount(), before);
}

TEST_F(SubscribeViewsTest, ThePlainListChecksSubscribedChannelsAndFollowsTheSearch) {
    auto picker = ReaderSubscribeViewController::create(kChannelTypeAll, false);
    picker->sourceCollection = catalogue(2, 2);
    auto table = platform::TableView::create(platform::Rect(0, 0, 400, 600));
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(picker));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(picker));
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);  // two feeds and the microblog
    auto checkOf = [&](long section, long row) {
        auto cell = table->cellForRowAtIndexPath(platform::IndexPath{section, row});
        return cell ? cell->contentView()->viewWithTag(10000) : nullptr;
    };
    ASSERT_TRUE(checkOf(0, 1));
    EXPECT_TRUE(checkOf(0, 1)->isHidden());
    picker->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath{0, 1});
    table->layoutIfNeeded();
    EXPECT_FALSE(checkOf(0, 1)->isHidden());
    EXPECT_EQ(picker->sourceCollection->allSelectedChannels().size(), 1u);
    picker->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath{0, 1});
    EXPECT_TRUE(picker->sourceCollection->allSelectedChannels().empty());

    picker->searchBarTextDidChange("c1");
    EXPECT_EQ(picker->sourceCollection->count(), 1u);
    picker->searchBarTextDidChange("");
    EXPECT_EQ(picker->sourceCollection->count(), 2u);
}

TEST_F(SubscribeViewsTest, QuickLinkModeAddsAManualRowOnlyWithCategories) {
    struct Probe : QuickLinkAddEditDelegate {
        std::vector<bool> calls;
        void addEditQuickLink(bool manual) override { calls.push_back(manual); }
    };
    for (bool quickLink : {false, true})
        for (int categories : {0, 3}) {
            auto view = ChannelCollectionView::create(platform::Rect(0, 0, 700, 430), false, quickLink);
            auto probe = std::make_shared<Probe>();
            view->delegateForAddEditQuickLink = probe;
            view->setCategoryList(catalogue(categories, 2));
            view->layoutIfNeeded();
            view->reloadData();
            long expected = categories + (quickLink && categories > 0 ? 1 : 0);
            EXPECT_EQ(view->tblCategory()->numberOfRowsInSection(0), expected) << quickLink << categories;
            if (!quickLink || categories == 0) continue;
            view->tblCategory()->chooseRow(3);
            EXPECT_TRUE(view->tblChannel()->isHidden());
            view->tblCategory()->chooseRow(1);
            EXPECT_FALSE(view->tblChannel()->isHidden());
            EXPECT_EQ(probe->calls.back(), false);
            EXPECT_TRUE(std::find(probe->calls.begin(), probe->calls.end(), true) != probe->calls.end());
        }
}

TEST_F(SubscribeViewsTest, ARefusedChoiceShowsTheMessageOfItsReason) {
    struct Case {
        platform::Value userInfo;
        const char* key;  // nullptr: no alert
    } cases[] = {
        {platform::Value::dictionary({{"isRSS", true}}), "Reader_Over_Max"},
        {platform::Value::dictionary({{"isRSS", false}, {"ResultType", 2}}), "KLQuicklink_Over_Max"},
        {platform::Value::dictionary({{"isRSS", false}, {"ResultType", 1}}), "KLQuicklink_Address_Exist"},
        {platform::Value::dictionary({{"isRSS", false}, {"ResultType", 0}}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "none");
        auto view = ChannelCollectionView::create(platform::Rect(0, 0, 700, 430), false, true);
        auto list = catalogue(1, 1);
        view->setCategoryList(list);
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            DataCacheChannelSelectionCanceledNotification, list->originalCollection().get(), c.userInfo);
        if (!c.key) {
            EXPECT_FALSE(view->lastAlert());
            continue;
        }
        ASSERT_TRUE(view->lastAlert());
        EXPECT_EQ(view->lastAlert()->message(), subscribeText(c.key));
        EXPECT_NE(subscribeText(c.key), c.key);  // the table has a text for it
    }
}

TEST_F(SubscribeViewsTest, TheCategoryColumnKeepsTheChosenRowInView) {
    // Rows of 54 in a column 430 high: a row within the first screen does not scroll; further rows scroll
    // by the part of a column the row reaches past its last whole screen, plus 40.
    struct Case {
        long row;
        double offset;
    } cases[] = {{5, 0}, {12, 54 * 13 - 430 + 40}, {19, 54 * 20 - 2 * 430 + 40}};
    for (const Case& c : cases) {
        auto view = ChannelCollectionView::create(platform::Rect(0, 0, 700, 430), false, false);
        view->setCategoryList(catalogue(20, 1));
        view->layoutIfNeeded();
        view->reloadData();
        view->tblCategory()->chooseRow(c.row);
        advance(1);
        EXPECT_DOUBLE_EQ(view->tblCategory()->contentOffset().y, c.offset) << "row " << c.row;
    }
}

TEST_F(SubscribeViewsTest, ChannelRowsShowTheirStateAndAnnounceTaps) {
    for (bool quickLink : {false, true}) {
        auto table = ChannelIconTableView::create(platform::Rect(0, 0, 534, 430), quickLink);
        table->setCategory(nullptr);
        EXPECT_FALSE(table->lblMessage()->isHidden());
        EXPECT_EQ(table->lblMessage()->text(), "没有找到相关频道");
        auto wrapper = catalogue(1, 2);
        table->setCategory(wrapper->objectAtIndex(0));
        EXPECT_TRUE(table->lblMessage()->isHidden());
        table->layoutIfNeeded();
        auto feed = std::dynamic_pointer_cast<ChannelTableCell>(
            table->cellForRowAtIndexPath(platform::IndexPath{0, 0}));
        auto micro = std::dynamic_pointer_cast<ChannelTableCell>(
            table->cellForRowAtIndexPath(platform::IndexPath{0, 2}));
        ASSERT_TRUE(feed && micro);
        EXPECT_TRUE(feed->channelIconView()->weiBoFlag()->isHidden());
        EXPECT_FALSE(micro->channelIconView()->weiBoFlag()->isHidden());
        // The icon's frame turns green while its channel is subscribed, light grey otherwise.
        auto icon = feed->channelIconView();
        EXPECT_EQ(icon->bgView()->backgroundColor(), platform::Color::lightGrayColor());
        wrapper->originalCollection()->selectChannel(icon->channel()->key);
        icon->handleChannelUpdate(*icon->channel());
        EXPECT_EQ(icon->bgView()->backgroundColor(), platform::Color::rgb255(76, 169, 14));

        std::vector<std::string> tapped;
        platform::NotificationCenter::defaultCenter()->addObserver(
            ChannelTableCellTappedNotification, nullptr,
            [&](const platform::Notification& n) {
                if (auto channel = n.objectAs<ChannelData>()) tapped.push_back(channel->key);
            },
            this);
        table->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath{0, 1});
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        EXPECT_EQ(tapped, quickLink ? std::vector<std::string>{} : std::vector<std::string>{"c0-1"});
    }
    EXPECT_EQ(SubscribeViewController::selectionDescription(12), "已经选择 12 个");
    auto title = platform::View::make<ChannelIconTableTitle>(
        platform::Rect(0, 0, 300, ChannelIconTableTitle::suggestedHeight()));
    title->setText("Section");
    EXPECT_EQ(title->label()->frame().x(), 16);
    EXPECT_TRUE(BigRoundButton::buttonWithTitle("OK"));
}

}  // namespace
