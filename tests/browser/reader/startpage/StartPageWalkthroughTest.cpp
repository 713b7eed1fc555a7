// The reader's start page as a user meets it in the browser's window, over the faked channel store, with
// pictures left in build/tests/browser/reader/startpage/snapshots: empty and full in both orientations,
// edit mode with its delete buttons, and a tile carried to the second page; the order saved by the drag is
// read back by another program (python3's plistlib); a tap then opens a channel's reader tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/URL.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "tests/browser/reader/startpage/StartPageFixture.h"

using namespace browser;

namespace {

class StartPageWalkthroughTest : public StartPageFixture {
protected:
    // The start view over the whole window at the size.
    std::shared_ptr<AggregatorReaderView> shown(double width, double height) {
        window->setFrame(platform::Rect(0, 0, width, height));
        // An opaque backdrop stands for the tab's content area the host shows the start page in.
        if (backdrop) backdrop->removeFromSuperview();
        backdrop = platform::View::create(platform::Rect(0, 0, width, height));
        backdrop->setBackgroundColor(platform::Color::rgb255(236, 237, 239));
        window->addSubview(backdrop);
        auto view = startView(width, height);
        backdrop->addSubview(view);
        view->layoutIfNeeded();
        advance(0.5);
        return view;
    }
    // Writes the window's picture and checks it is one of the window's size.
    void snapshot(const std::string& name) {
        std::filesystem::create_directories(KESU_READER_STARTPAGE_SNAPSHOT_DIR);
        const std::string path = std::string(KESU_READER_STARTPAGE_SNAPSHOT_DIR) + "/" + name + ".png";
        window->layoutIfNeeded();
        ASSERT_TRUE(window->writeSnapshotPNG(path)) << path;
        auto picture = platform::Image::imageWithContentsOfFile(path);
        ASSERT_TRUE(picture) << path;
        EXPECT_EQ(picture->pixelWidth(), static_cast<int>(window->bounds().size.width)) << name;
        EXPECT_EQ(picture->pixelHeight(), static_cast<int>(window->bounds().size.height)) << name;
    }
    platform::Point onScreen(const platform::View& view) const {
        auto r = view.convertRectToView(view.bounds(), window.get());
        return {r.midX(), r.midY()};
    }
    void touch(const std::string& verb, platform::Point p) {
        std::string error;
        auto commands = platform::parseTouchScript(verb + " " + std::to_string(static_cast<int>(p.x)) + " " +
                                                       std::to_string(static_cast<int>(p.y)) + "\n",
                                                   &error);
        ASSERT_TRUE(commands) << error;
        platform::HeadlessRunner::perform(*commands);
    }
    static std::vector<std::string> channelKeys(const ReaderView& grid) {
        std::vector<std::string> out;
        for (const auto& tile : grid.columns())
            if (tile->channel() && tile->channel()->key != "0") out.push_back(tile->channel()->key);
        return out;
    }
    std::shared_ptr<platform::View> backdrop;

    // The selection file's keys as python3's plistlib reads them, one per line.
    std::vector<std::string> selectionReadByPython() {
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        const std::string out = home() + "/selection.txt";
        const std::string command =
            "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
            "print('\\n'.join(d['selection']))\" '" +
            StartViewDataCache::selectionListPath() + "' > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::vector<std::string> keys;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) keys.push_back(line);
        return keys;
    }
};

TEST_F(StartPageWalkthroughTest, EmptyAndFullStartPagesInBothOrientations) {
    openWindow();
    struct Case {
        int channels;
        bool landscape;
        std::size_t tiles;
        unsigned pages;
    };
    for (const Case& c :
         {Case{0, false, 2, 1}, Case{0, true, 2, 1}, Case{61, false, 63, 8}, Case{61, true, 63, 7}}) {
        const std::string name = "start-page-" + std::to_string(c.channels) + "-channels-" +
                                 (c.landscape ? "landscape" : "portrait");
        SCOPED_TRACE(name);
        StartViewDataCache::sharedCacheManager()->initChannelList();
        catalogue(c.channels);
        auto view = c.landscape ? shown(1024, 768) : shown(768, 1024);
        EXPECT_EQ(view->columns().size(), c.tiles);
        const auto& scroll = *view->scrollView();
        EXPECT_EQ(
            static_cast<unsigned>(std::lround(scroll.contentSize().height / scroll.frame().size.height)),
            c.pages);
        snapshot(name);
        view->removeFromSuperview();
    }
}

TEST_F(StartPageWalkthroughTest, EditCarryATileToPageTwoReadTheOrderBackThenOpenAChannel) {
    openWindow();
    catalogue(61);
    auto grid = shown(768, 1024);  // portrait: 8 tiles a page

    // A long press on a channel tile: edit mode with delete buttons.
    const auto c2 = onScreen(*grid->columns()[2]);
    touch("down", c2);
    advance(0.6);
    touch("up", c2);
    advance(0.4);
    ASSERT_TRUE(grid->isEdited());
    EXPECT_FALSE(grid->columns()[2]->deleteButton()->isHidden());
    snapshot("start-page-edit-mode");

    // c2 carried to the page's bottom edge: after a second there the second page shows; it is dropped
    // on the first tile of that page.
    auto dragged = grid->columns()[2];
    const auto nearBottom = grid->scrollView()->convertPointToView({400, 846 - 20}, window.get());
    touch("down", c2);
    touch("move", nearBottom);
    advance(1.1);
    ASSERT_EQ(grid->currentPage(), 2u);
    const auto target = onScreen(*grid->columns()[9]);
    touch("move", target);
    snapshot("start-page-dragged-to-page-2");
    touch("up", target);
    advance(0.5);
    const auto order = channelKeys(*grid);
    const auto at =
        std::find(grid->columns().begin(), grid->columns().end(), dragged) - grid->columns().begin();
    EXPECT_GE(at, 8) << "the tile is on the second page";
    EXPECT_LT(at, 16);
    EXPECT_NE(order[1], "c2");
    EXPECT_EQ(selectionReadByPython(), order);

    // The drop ended edit mode; a tap on a tile now opens its channel in the current tab.
    ASSERT_FALSE(grid->isEdited());
    auto tile = grid->columns()[9];
    const std::string current = LMWebHost::sharedInstance()->visibleWeb()->ID();
    const std::string address =
        AggregatorReaderView::channelAddress(tile->channel()->key, tile->channel()->title, 1);
    auto url = *platform::URL::URLWithString(address);
    touch("tap", onScreen(*tile));
    ASSERT_TRUE(runUntil([&] { return LMPluginBridge::sharedInstance()->tabWithUrl(url).has_value(); }, 10));
    EXPECT_EQ(*LMPluginBridge::sharedInstance()->tabWithUrl(url), current);
    LMPluginBridge::sharedInstance()->readerView(url, current);
    auto controller = LMPluginReader::sharedInstance()->controllerWithTabID(current);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->channel(), tile->channel()->key);
}

}  // namespace
