// The reader plug-in: one controller per tab made from the reader address, detaching, the tab icon, the
// channel switcher's list in and out of parents mode, leaving and switching channels through the host, and
// the full-screen switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "browser/addressbar/LMToolBar.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/startpage/AggregatorReaderView.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/reader/views/ThumbnailContainerView.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWebView.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "tests/browser/reader/ReaderTestSupport.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// The parse result is dereferenced without a check, so the helper takes only text that parses as a
// URL. Callers pass literals or addresses built from a fake server's base.
platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

// Shared base of the plug-in tests. The bridge and the plug-in are singletons, so SetUp points
// both at this test's own server, cache folder and microblog source before a controller is made.
class ReaderPluginTest : public BrowserFixture {
protected:
    void SetUp() override {
        // The base fixture has to run before home() is used below, and the server has to exist
        // before its base address is handed to the bridge.
        BrowserFixture::SetUp();
        server = std::make_unique<fakes::FakeReaderServer>();
        // The delay holds the server's answers back, so tests that look only at tabs and
        // controllers do not depend on articles arriving. A test that needs articles sets it to 0
        // first.
        server->setDelay(60);
        LMPluginBridge::sharedInstance()->setReaderServerInfo({server->baseURL(), "3.1", "1"});
        LMPluginReader::setCachePath(home());
        ReaderController::Options options;
        // Controllers take their microblog source from these options, so a my-microblog address
        // such as channel=0&type=2 runs against the scripted source instead of a real service.
        options.weiboSource = std::make_shared<ScriptedWeiboSource>();
        LMPluginReader::sharedInstance()->setControllerOptions(options);
    }
    void TearDown() override {
        // Taken down in the reverse of the set-up order: the server, made after the base fixture's
        // set-up, goes before the base is torn down.
        server.reset();
        BrowserFixture::TearDown();
    }

    // The catalogue with selected channels "n1" (class 3), "n2" (class 20, not for children) and "p1".
    std::shared_ptr<CategoryCollection> catalogue() {
        // This fills the shared store's own collection, which is where the plug-in finds its
        // channels; the returned pointer lets a test compare against that same collection.
        auto store = StartViewDataCache::sharedCacheManager();
        store->initChannelList();
        auto collection = store->channelList(kChannelTypeAll);
        collection->addCategory("News");
        collection->addChannel("n1", 1, "First", "", "", "News", true, "first", 3);
        // The last number is the class that parents mode judges by: with 3 and 5 the channels "n1"
        // and "p1" stay in the list, with 20 this one is left out.
        collection->addChannel("n2", 1, "Second", "", "", "News", true, "second", 20);
        collection->addChannel("p1", 3, "Pictures", "", "", "News", true, "pictures", 5);
        // Added last and not selected. If it slipped into the switcher's list, the last three keys
        // would be "n2", "p1", "n3" and the tail check would fail.
        collection->addChannel("n3", 1, "Unselected", "", "", "News", false, "third", 3);
        return collection;
    }

    std::unique_ptr<fakes::FakeReaderServer> server;
};

// Keeps the list's order, so comparing two results checks the sequence as well as the members.
std::vector<std::string> keys(const std::vector<std::shared_ptr<ChannelData>>& channels) {
    std::vector<std::string> out;
    for (const auto& channel : channels) out.push_back(channel->key);
    return out;
}

// view() makes a controller from the address and files it under the tab's identifier; the query's
// channel, title and type can then be read back from the controller.
TEST_F(ReaderPluginTest, OneControllerPerTabFromTheAddress) {
    auto plugin = LMPluginReader::sharedInstance();
    EXPECT_FALSE(plugin->hasReaderContentDisplayed());
    auto first = LMPluginReader::view(url("reader://index.html?channel=0&title=Mine&type=2"), "t1");
    auto controller = plugin->controllerWithTabID("t1");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->view(), first);
    EXPECT_EQ(controller->channel(), "0");
    EXPECT_EQ(controller->title(), "Mine");
    EXPECT_EQ(controller->type(), 2);
    EXPECT_EQ(controller->weiboRequestType(), 100);
    EXPECT_TRUE(dynamic_cast<LMViewPluginProtocol*>(first.get()));
    EXPECT_TRUE(plugin->hasReaderContentDisplayed());
    EXPECT_TRUE(LMPluginBridge::sharedInstance()->hasReaderTabs());

    // No type: 0. The same tab again: the second controller replaces the first.
    std::weak_ptr<ReaderController> old = controller;
    // The test's own strong reference has to go first. With it still held, the weak pointer could
    // not expire even though the plug-in had dropped the controller.
    controller.reset();
    auto second = LMPluginReader::view(url("reader://index.html?channel=c1&title=News"), "t1");
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(plugin->controllerWithTabID("t1")->type(), 0);
    EXPECT_EQ(plugin->tabIDForController(*plugin->controllerWithTabID("t1")), "t1");

    // Detaching goes by the view and not by the tab. This view belonged to the replaced
    // controller, so the controller now filed under "t1" has to survive the call.
    plugin->onDetachView(first);  // no longer any controller's view
    EXPECT_TRUE(plugin->hasReaderContentDisplayed());
    // This is the current controller's view, so the tab's entry goes with it and the plug-in has
    // no reader content left.
    plugin->onDetachView(second);
    EXPECT_FALSE(plugin->hasReaderContentDisplayed());
    EXPECT_FALSE(plugin->controllerWithTabID("t1"));
}

// A tab's new controller is made while the plug-in still holds the tab's old one, which goes when the new one
// takes its place.
TEST_F(ReaderPluginTest, TheTabsOldControllerGoesWhenTheNewOneTakesItsPlace) {
    // Runs a hook before passing the call on. A my-microblog controller starts its source while it
    // is being made, so the hook sees the plug-in's state in the middle of view().
    struct WatchingSource : ScriptedWeiboSource {
        std::function<void()> onRun;
        void runWithUID(const std::string& uid) override {
            if (onRun) onRun();
            ScriptedWeiboSource::runWithUID(uid);
        }
    };
    auto plugin = LMPluginReader::sharedInstance();
    auto source = std::make_shared<WatchingSource>();
    ReaderController::Options options;
    options.weiboSource = source;
    // Replaces the options from SetUp, and has to come before the first view() so that both
    // controllers use the watching source.
    plugin->setControllerOptions(options);
    LMPluginReader::view(url("reader://index.html?channel=0&title=Mine&type=2"), "t1");
    std::weak_ptr<ReaderController> old = plugin->controllerWithTabID("t1");
    ASSERT_FALSE(old.expired());
    // Starts as false, so the test also fails if the source is never run while the second
    // controller is made.
    bool oldHeldWhileMaking = false;
    // Set only after the first controller exists. During the first view() the hook is still empty
    // and is skipped, because there is no older controller to look for.
    source->onRun = [&] {
        oldHeldWhileMaking = !old.expired() && plugin->controllerWithTabID("t1") == old.lock();
    };
    auto view = LMPluginReader::view(url("reader://index.html?channel=0&title=Mine&type=2"), "t1");
    EXPECT_TRUE(oldHeldWhileMaking);
    // By the time view() has returned, the old controller must be gone: it is held through the
    // making of the new one and no longer.
    EXPECT_TRUE(old.expired());
    ASSERT_TRUE(plugin->controllerWithTabID("t1"));
    EXPECT_EQ(plugin->controllerWithTabID("t1")->view(), view);
    plugin->onDetachView(view);
}

TEST_F(ReaderPluginTest, IconsAndTheChannelListInAndOutOfParentsMode) {
    auto plugin = LMPluginReader::sharedInstance();
    // The my-microblog entry "0" does not come from the catalogue, so it is there even when no
    // channel has been read.
    EXPECT_EQ(keys(plugin->channelDatas()), (std::vector<std::string>{"0"}))
        << "before the catalogue is read";
    auto collection = catalogue();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The preset selection comes first, then the channels added here; "n2" is not for children.
    defaults->setBool(false, kParentsControlModeState);
    auto all = keys(plugin->channelDatas());
    // The expected list is built from the collection itself, with "0" put in front. That way the
    // test does not need to know which channels the preset selection holds.
    auto selected = keys(collection->allSelectedChannels());
    selected.insert(selected.begin(), "0");
    EXPECT_EQ(all, selected);
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
              (std::vector<std::string>{"n1", "n2", "p1"}));
    defaults->setBool(true, kParentsControlModeState);
    auto allowed = keys(plugin->channelDatas());
    EXPECT_EQ(allowed.front(), "0");
    // With "n2" filtered out, the last two keys are "n1" and "p1"; the remaining channels keep
    // their order.
    EXPECT_EQ(std::vector<std::string>(allowed.end() - 2, allowed.end()),
              (std::vector<std::string>{"n1", "p1"}));
    // The tail check alone would miss an "n2" that had moved further forward, so the whole list is
    // searched.
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), "n2"), 0);
    auto mine = plugin->channelDatas().front();
    EXPECT_EQ(mine->type, 2);
    EXPECT_EQ(mine->imageURL, "StartViewResources.bundle/Images/ChannelImages/WEIBO_0_Thumb.jpg");
    // The packaged thumbnail is the my-microblog tab's icon.
    EXPECT_TRUE(mine->thumbImage());
    EXPECT_TRUE(plugin->iconForUrl(url("reader://index.html?channel=0")));

    // Three ways to get no icon: an address with another scheme even though it names a known
    // channel, a channel the catalogue does not hold, and a reader address without a channel.
    EXPECT_FALSE(plugin->iconForUrl(url("http://example.test/?channel=n1")));
    EXPECT_FALSE(plugin->iconForUrl(url("reader://index.html?channel=elsewhere")));
    EXPECT_FALSE(plugin->iconForUrl(url("reader://index.html?title=none")));
    // The scheme in any case names a reader address; the icon is the channel's thumbnail when it has one.
    auto channel =
        StartViewDataCache::sharedCacheManager()->channelList(kChannelTypeAll)->channelForKey("n1");
    // Whether "n1" has a thumbnail at this point is left open. The check only asks that the icon
    // and the thumbnail are both there or both missing.
    EXPECT_EQ(plugin->iconForUrl(url("READER://index.html?channel=n1")) != nullptr,
              channel->thumbImage() != nullptr);
    // Writing a picture under the channel's own thumbnail file name in the image folder gives it a
    // thumbnail without a download, so the icon can then be required outright.
    const std::string folder = StartViewDataCache::sharedCacheManager()->pathChannelImageFolder();
    platform::FileManager::defaultManager()->createDirectoryAtPath(folder, true);
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Image::blank(8, 8)->jpegData(0.9),
                                                   folder + "/" + channel->filenameThumbImage(), true));
    ASSERT_TRUE(channel->thumbImage());
    EXPECT_TRUE(plugin->iconForUrl(url("READER://index.html?channel=n1")));
}

TEST_F(ReaderPluginTest, LeavingBacksTheTabOutAndSwitchingReusesOnlyTheMyMicroblogTab) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    auto plugin = LMPluginReader::sharedInstance();
    const std::string current = LMWebHost::sharedInstance()->visibleWeb()->ID();
    // The controller is made directly and its address is not loaded in the tab, so the switches
    // below start from a tab that shows no reader page.
    LMPluginReader::view(url("reader://index.html?channel=c1&title=News&type=1"), current);
    auto controller = plugin->controllerWithTabID(current);

    // The dictionary a channel switcher entry hands over. The type is a number here and turns up
    // as text in the address.
    auto channel = [](const std::string& key, int type) {
        return platform::Value::dictionary(
            {{"channel", key}, {"title", "T"}, {"icon", ""}, {"type", platform::Value(type)}});
    };
    // The address the plug-in has to build from that dictionary: channel, title and type in this
    // order, with the icon left out.
    const std::string mine = "reader://index.html?channel=0&title=T&type=2";
    // No tab shows the my-microblog channel: the current tab loads it.
    plugin->rssControllerSwitchChannelTo(*controller, channel("0", 2));
    // The tab reports the new address only once the load has got that far, so the test waits for
    // it instead of reading it right after the call.
    ASSERT_TRUE(runUntil([&] { return bridge->tabWithUrl(url(mine)).has_value(); }, 30));
    EXPECT_EQ(*bridge->tabWithUrl(url(mine)), current);

    // Now in another tab: that tab comes forward and the current tab keeps its page.
    const std::string other = bridge->openUrlInCurrentTab(url("about:blank"), false);
    // Passing false opened a separate tab instead of reusing the current one. Without two
    // different tabs the check that the older one comes forward would mean nothing.
    ASSERT_NE(other, current);
    // Counted before the switch, so that an extra tab showing the same channel would be noticed
    // afterwards.
    const std::size_t tabs = LMTabHost::sharedInstance()->getTabItems(false).size();
    plugin->rssControllerSwitchChannelTo(*controller, channel("0", 2));
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb()->ID(), current);
    EXPECT_EQ(LMTabHost::sharedInstance()->getTabItems(false).size(), tabs);

    // Any other channel loads in the current tab even when a tab shows it.
    bridge->showTab(other);
    // The controller passed in belongs to the first tab while the other tab is in front. The load
    // goes to the tab in front, not to the controller's own tab.
    plugin->rssControllerSwitchChannelTo(*controller, channel("n1", 1));
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb()->ID(), other);
    EXPECT_TRUE(runUntil(
        [&] { return bridge->tabWithUrl(url("reader://index.html?channel=n1&title=T&type=1")).has_value(); },
        30));

    // A title holding "&" and "#" neither cuts the address short nor changes its type.
    plugin->rssControllerSwitchChannelTo(
        *controller,
        platform::Value::dictionary(
            {{"channel", "n1"}, {"title", "Arts & C#"}, {"icon", ""}, {"type", platform::Value(1)}}));
    ASSERT_TRUE(runUntil(
        [&] {
            // The title "Arts & C#" has to be escaped as Arts%20%26%20C%23. Left as it is, "&"
            // would end the title parameter and "#" would begin a fragment, which would swallow
            // the type.
            return bridge->tabWithUrl(url("reader://index.html?channel=n1&title=Arts%20%26%20C%23&type=1"))
                .has_value();
        },
        30));
    auto switched = plugin->controllerWithTabID(other);
    ASSERT_TRUE(switched);
    // The escaping is undone when the controller reads the address, so the title shown is the
    // original text.
    EXPECT_EQ(switched->title(), "Arts & C#");
    EXPECT_EQ(switched->type(), 1);

    // Leaving: the controller's delegate is cleared and its tab goes back.
    plugin->rssControllerWillExit(*controller);
    EXPECT_TRUE(controller->delegate().expired());
}

TEST_F(ReaderPluginTest, AReaderAddressInATabShowsItsControllersViewAndTheHomeAddressTheStartView) {
    openWindow();
    auto plugin = LMPluginReader::sharedInstance();
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    // Reads the accessory view afresh on each call, because loading another address puts a
    // different view over the page.
    auto overPage = [&] { return web->webView()->accessoryView(); };
    web->loadUrl(url("reader://index.html?channel=n1&title=First&type=1"));
    ASSERT_TRUE(runUntil(
        [&] {
            // The controller is looked up on every pass: until the load has made one the result is
            // null, and the first half of the condition stops before view() is called.
            auto controller = plugin->controllerWithTabID(web->ID());
            return controller && overPage() == controller->view();
        },
        30));
    // The reader view has to cover the whole web view, or parts of the page beneath would show.
    EXPECT_EQ(overPage()->frame(), web->webView()->bounds());
    EXPECT_EQ(plugin->controllerWithTabID(web->ID())->channel(), "n1");

    web->loadUrl(url("reader://home"));
    // The home address has no channel, so the start view is recognised by its type instead of
    // through a controller.
    ASSERT_TRUE(
        runUntil([&] { return std::dynamic_pointer_cast<AggregatorReaderView>(overPage()) != nullptr; }, 30));
    EXPECT_EQ(overPage()->frame(), web->webView()->bounds());
}

// A closed tab's page takes its reader view with it: the plug-in lets the tab's controller go.
TEST_F(ReaderPluginTest, ClosingAReaderTabLetsItsControllerGo) {
    openWindow();
    auto plugin = LMPluginReader::sharedInstance();
    auto tabs = LMTabHost::sharedInstance();
    // A tab is added so that the one closed below is not the window's only tab.
    tabs->addStarterTab();
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web);
    // Copied now, because the page pointer is dropped before the tab is closed and the identifier
    // is still needed for the lookups.
    const std::string id = web->ID();
    web->loadUrl(url("reader://index.html?channel=n1&title=First&type=1"));
    ASSERT_TRUE(runUntil(
        [&] {
            auto controller = plugin->controllerWithTabID(id);
            return controller && web->webView()->accessoryView() == controller->view();
        },
        30));
    // Weak pointers observe the controller and the page without keeping them alive, which is what
    // the checks at the end depend on.
    std::weak_ptr<ReaderController> controller = plugin->controllerWithTabID(id);
    std::weak_ptr<LMWeb> page = web;
    // The test must let go of its own reference, or the page could not expire after closeTab().
    // The lambda above captured the variable by reference and so holds no copy.
    web.reset();
    tabs->closeTab(tabs->itemWithID(id), false);
    // The page may outlive closeTab() for a moment. The controller is checked only after the page
    // is gone, since it is the page's end that releases it.
    ASSERT_TRUE(runUntil([&] { return page.expired(); }, 10));
    EXPECT_FALSE(plugin->controllerWithTabID(id));
    EXPECT_TRUE(controller.expired());
}

TEST_F(ReaderPluginTest, TheQuickMenuButtonComesBackWhenTheTabLeavesTheReaderStartPage) {
    fakes::FakeHTTPServer pages;
    pages.route("/plain", fakes::HTTPResponse::text(200, "<html><head><title>Plain</title></head><body>p</body></html>",
                                                     "text/html; charset=utf-8"));
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    advance(0.2);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    // One way of leaving the start page, with a name that appears in the failure message.
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"the home button", [&] { bridge->goHome(); }},
        {"a typed address", [&] { web->loadUrl(url(pages.url("/plain"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round loads the reader's home address again, so the second way of leaving starts
        // from the same state as the first.
        web->loadUrl(url("reader://home"));
        ASSERT_TRUE(runUntil(
            [&] { return std::dynamic_pointer_cast<AggregatorReaderView>(web->webView()->accessoryView()) != nullptr; },
            30));
        // Checks the starting point: the menu is hidden and may not be shown. Without this the
        // wait after leaving could succeed although nothing had changed.
        ASSERT_TRUE(bridge->mainviewIsPathMenuHidden());
        ASSERT_FALSE(bridge->mainviewIsPathShowEnabel());
        c.leave();
        EXPECT_TRUE(runUntil([&] { return !bridge->mainviewIsPathMenuHidden(); }, 15));
        EXPECT_TRUE(bridge->mainviewIsPathShowEnabel());
        // Both ways of leaving have to work inside the same tab; opening or selecting another one
        // would not count.
        EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb(), web);
    }
}

TEST_F(ReaderPluginTest, FullScreenButtonsFollowTheReadersScreenMode) {
    openWindow();
    // Pictures compare by their pixels.
    auto toolbarImage = [](const std::string& name) {
        // A missing picture gives empty data instead of a crash, which the inequality check below
        // turns into a failure.
        auto image = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/" + name);
        return image ? image->pngData() : platform::Data();
    };
    auto shown = [](const std::shared_ptr<platform::Image>& image) {
        return image ? image->pngData() : platform::Data();
    };
    // Guards the comparisons that follow. If both files were missing or held the same picture, a
    // button that never changed would still pass.
    ASSERT_NE(toolbarImage("rss_unfull_normal.png"), toolbarImage("rss_full_normal.png"));
    auto page = RSSPageToolBarView::initWithFrameTitle({0, 0, 768, 47}, "News");
    auto detail = ReaderDetailToolBarView::create({0, 0, 768, 47});
    const std::vector<std::shared_ptr<platform::Button>> buttons{page->fullButton(), detail->fullButton()};
    // Full screen comes first and normal mode second, so the buttons have to change back as well
    // as change once.
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        LMPluginReader::setFullScreen(full);
        // The toolbars are not attached to a controller here, so each is told to read the new mode
        // by hand after the switch.
        page->onUpdateScreenMode();
        detail->onUpdateScreenMode();
        for (const auto& button : buttons) {
            // The picture shows what a tap would do, not the present state: in full screen it is
            // the "unfull" one, otherwise the "full" one.
            EXPECT_EQ(shown(button->imageForState(platform::ControlStateNormal)),
                      toolbarImage(full ? "rss_unfull_normal.png" : "rss_full_normal.png"));
            EXPECT_EQ(shown(button->imageForState(platform::ControlStateHighlighted)),
                      toolbarImage(full ? "rss_unfull_pressed.png" : "rss_full_pressed.png"));
        }
    }
}

TEST_F(ReaderPluginTest, LeavingFullScreenShowsTheTabBarButNeverTheToolBar) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    // The tool bar is put on show first, so finding it hidden at the end can only be the work of
    // the full-screen switch.
    bridge->mainviewSetToolbarHidden(false);
    LMPluginReader::setFullScreen(true);
    EXPECT_TRUE(LMPluginReader::isFullScreen());
    LMPluginReader::setFullScreen(false);
    EXPECT_FALSE(bridge->mainviewIsTabbarHidden());
    EXPECT_TRUE(bridge->mainviewIsToolbarHidden());
}

TEST_F(ReaderPluginTest, AMagazinePageOffersBackOnlyWhenItsTabHasAPageToGoBackTo) {
    fakes::FakeHTTPServer pages;
    pages.route("/plain", fakes::HTTPResponse::text(200, "<html><head><title>Plain</title></head><body>p</body></html>",
                                                     "text/html; charset=utf-8"));
    // This test needs real articles, because the container view with the back button is waited for
    // below. The delay from SetUp would hold them up.
    server->setDelay(0);
    server->addChannel("n1", 20);
    openWindow();
    auto plugin = LMPluginReader::sharedInstance();
    const auto reader = url("reader://index.html?channel=n1&title=First&type=1");
    // The back button of the reader the tab shows once its controller replaced `before`.
    auto backButtonOf = [&](const std::shared_ptr<LMWeb>& web,
                            const std::shared_ptr<ReaderController>& before) -> std::shared_ptr<platform::Button> {
        // Declared outside the condition so that the controller found on the last pass is still at
        // hand when the wait ends.
        std::shared_ptr<ReaderController> controller;
        EXPECT_TRUE(runUntil(
            [&] {
                // Comparing with `before` keeps the wait from ending on the controller the tab had
                // earlier, whose button would reflect the old history.
                controller = plugin->controllerWithTabID(web->ID());
                return controller && controller != before && controller->rssThumbnailContainerView();
            },
            30));
        return controller ? controller->rssThumbnailContainerView()->toolbar()->backButton() : nullptr;
    };
    // A new tab opened straight on the reader address: nothing to go back to. (The window's first tab would
    // not do: its start page may or may not have been committed before the reader address replaces it.)
    auto fresh = LMWebHost::sharedInstance()->openNewWeb(reader, true);
    ASSERT_TRUE(fresh);
    auto button = backButtonOf(fresh, nullptr);
    ASSERT_TRUE(button);
    EXPECT_FALSE(fresh->canGoBack());
    EXPECT_FALSE(button->isEnabled());

    // A tab that showed a page first: back leads to it.
    auto bridge = LMPluginBridge::sharedInstance();
    const std::string other = bridge->openUrlInCurrentTab(url(pages.url("/plain")), false);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_EQ(web->ID(), other);
    // The page has to have loaded before the reader address follows it; otherwise it might not be
    // in the tab's history and there would be nothing to go back to.
    ASSERT_TRUE(runUntil([&] { return web->title() == "Plain"; }, 30));
    // Taken before the load, so that the helper can tell the controller made for the reader
    // address from an earlier one.
    const auto before = plugin->controllerWithTabID(web->ID());
    web->loadUrl(reader);
    button = backButtonOf(web, before);
    ASSERT_TRUE(button);
    EXPECT_TRUE(web->canGoBack());
    EXPECT_TRUE(button->isEnabled());

    // Leaving the reader clears the controller's delegate and backs the tab out to that page.
    auto controller = plugin->controllerWithTabID(web->ID());
    ASSERT_TRUE(controller);
    plugin->rssControllerWillExit(*controller);
    EXPECT_TRUE(controller->delegate().expired());
    // Going back is a page load of its own, so the address is waited for; if it does not come, the
    // message shows where the tab stands.
    EXPECT_TRUE(runUntil([&] { return web->href() == pages.url("/plain"); }, 30)) << web->href();
}

TEST_F(ReaderPluginTest, BackInAPictureChannelRestoresTheFullScreenStateChosenInTheTab) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The browser is in full screen with its tab bar hidden before the picture channel opens.
    LMPluginReader::setFullScreen(true);
    bridge->mainviewSetTabbarHidden(true);
    ASSERT_TRUE(LMPluginReader::isFullScreen());
    // Set to true so that its being cleared by onBack() can be seen.
    defaults->setBool(true, "kNeedHiddenBottomBar");
    const std::string tab = LMWebHost::sharedInstance()->visibleWeb()->ID();
    LMPluginReader::view(url("reader://index.html?channel=p1&title=Pictures&type=3"), tab);
    auto controller = LMPluginReader::sharedInstance()->controllerWithTabID(tab);
    ASSERT_TRUE(controller);
    // No full-screen button was used in this tab, so back leaves full screen, which shows the tab bar.
    controller->onBack();
    // Back clears the stored wish to hide the bottom bar as well as the mode itself. The tab bar,
    // hidden by hand above, is visible again as a result.
    EXPECT_FALSE(defaults->boolForKey("kNeedHiddenBottomBar"));
    EXPECT_FALSE(controller->fullScreenStatus());
    EXPECT_FALSE(bridge->mainviewIsTabbarHidden());
}

}  // namespace
