// The page video player: episode state, next and previous, lists, closing, the episode list view and the
// GIF export.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "browser/webvideo/player/LMVideoItem.h"
#include "browser/webvideo/player/LMVideoPlayer.h"
#include "browser/webvideo/player/LMVideoSelectView.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/HTTPServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/StringDrawing.h"
#include "tests/browser/webvideo/player/PlayerFixture.h"
#include "tests/support/CommandOutput.h"

namespace player_test {
namespace {

using browser::LMVideoItem;
using browser::LMVideoPlayer;

// Writes requests and plays into one log, so a test can compare both content and order. It never
// delivers a list by itself: a test that wants an answer calls the page player's setters.
class FakePageSource : public browser::LMVideoPlayerDataSource {
public:
    std::vector<std::string> log;
    // The answer to whether the address belongs to a series. The return type is optional, so a
    // source can also give no answer at all.
    bool series = true;
    bool respondsToWillGetRelativeItems() const override { return true; }
    void willGetRelativeItemsForCurrentUrl(const std::string& url) override { log.push_back("related " + url); }
    std::optional<bool> beTVPlayForKestoUrl(const std::string&) override { return series; }
    bool respondsToWillGetTVPlayItems() const override { return true; }
    void willGetTVPlayItemsForCurrentUrl(const std::string& url) override { log.push_back("episodes " + url); }
    void wannerPlayVideoItem(const std::shared_ptr<LMVideoItem>& item) override {
        // A null item is logged as nil and not dereferenced, so a wrong call shows up as a failed
        // comparison.
        log.push_back("play " + (item ? item->title() : std::string("nil")));
    }
};

// The page player is a shared instance, so lists, screen and data source set on it stay until they
// are replaced. Tests that go through several rows must set what they rely on again in each.
class PageVideoPlayerTest : public PlayerFixture {
protected:
    // Titles and addresses count from 1 while the list counts from 0, so episodes(3)[1] is Episode
    // 2. All items share one portal address and differ in their site address. A count of 0 gives
    // an empty list.
    std::vector<std::shared_ptr<LMVideoItem>> episodes(int count) {
        std::vector<std::shared_ptr<LMVideoItem>> list;
        for (int i = 1; i <= count; ++i)
            list.push_back(LMVideoItem::itemWithTitle("Episode " + std::to_string(i), "",
                                                      "file:///e" + std::to_string(i) + ".mp4",
                                                      "http://site/show/e" + std::to_string(i), "http://portal/show", 0,
                                                      "Site"));
        return list;
    }
    std::shared_ptr<LMVideoPlayer> page = LMVideoPlayer::shareInstance();
    std::shared_ptr<FakePageSource> source = std::make_shared<FakePageSource>();
};

// The playing item is looked up by the path of its site address, so e3?from=list still finds e3 at
// index 2. Without a match the index equals the count: with three episodes it is 3, there is no
// next one, and the previous one is at index 2, Episode 3.
TEST_F(PageVideoPlayerTest, EpisodeIndexNextAndPreviousFindThePlayingEpisodeByItsPath) {
    const struct {
        const char* name;
        int episodes;
        std::string siteUrl;  // of the playing item; empty: an item made from a title and a play address
        long index, count;
        // Null means that nothing may be played in that direction and that the call has to report
        // failure.
        const char* next;
        const char* previous;
    } cases[] = {
        {"third of five", 5, "http://site/show/e3", 2, 5, "play Episode 4", "play Episode 2"},
        {"differs only in its query", 5, "http://site/show/e3?from=list", 2, 5, "play Episode 4", "play Episode 2"},
        {"first of five", 5, "http://site/show/e1", 0, 5, "play Episode 2", nullptr},
        {"last of five", 5, "http://site/show/e5", 4, 5, nullptr, "play Episode 4"},
        {"empty list", 0, "http://site/show/e3", 0, 0, nullptr, nullptr},
        {"no site address", 3, "", 3, 3, nullptr, "play Episode 3"},
        {"not in the list", 3, "http://site/show/other", 3, 3, nullptr, "play Episode 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source->log.clear();
        // The short form makes an item without a site address, which leaves nothing to look up.
        auto playing = c.siteUrl.empty() ? LMVideoItem::itemWithTitle("Page video", "file:///p.mp4")
                                         : LMVideoItem::itemWithTitle("Playing", "", "file:///p.mp4", c.siteUrl,
                                                                      "http://portal/show", 0, "Site");
        page->setTVPlayItems(episodes(c.episodes));
        auto screen = page->playerViewControllerForItem(playing);
        page->setDataSource(source);
        EXPECT_EQ(page->episodeIndex(), c.index);
        auto controls = screen->moviePlayer()->view()->controlsView();
        // Going back is blocked at index 0 only, which also covers the empty list. An item that is
        // not in the list has the count as its index and may go back to the last episode.
        EXPECT_EQ(controls->rewindControl()->isEnabled(), c.index != 0);
        // Forward needs an episode behind the current one: of five, index 3 gives 4 > 3 and index
        // 4 does not. The count is signed, so the empty list gives -1 > 0, which is false, and
        // does not wrap round.
        EXPECT_EQ(controls->forwardControl()->isEnabled(), c.count - 1 > c.index);

        // Setting the data source has logged its list requests. They are dropped so that only the
        // plays are compared.
        source->log.clear();
        // An optional without a value is taken as no.
        EXPECT_EQ(page->wannerPlayNextTVPlayItem().value_or(false), c.next != nullptr);
        // Asking for the next episode did not move the index, because the fake source only logs
        // the play. Both calls therefore count from the same episode.
        EXPECT_EQ(page->wannerPlayPreviousTVPlayItem().value_or(false), c.previous != nullptr);
        std::vector<std::string> expected;
        if (c.next) expected.push_back(c.next);
        if (c.previous) expected.push_back(c.previous);
        EXPECT_EQ(source->log, expected);
    }
}

// Lists are asked for and stored by the playing item's portal address, not by its site or play
// address. The answer has to be set under the same address to be found for the current item.
TEST_F(PageVideoPlayerTest, SettingTheDataSourceAsksForListsAndAnswersComeBackToTheScreen) {
    auto playing = episodes(3)[1];
    auto screen = page->playerViewControllerForItem(playing);
    page->setDataSource(source);
    EXPECT_EQ(source->log, (std::vector<std::string>{"related http://portal/show", "episodes http://portal/show"}));
    EXPECT_TRUE(page->relativeItemsForCurrentItem().empty()) << "no entry for the portal page yet";
    auto related = episodes(2);
    page->setRelativeItems(related, "http://portal/show");
    EXPECT_EQ(page->relativeItemsForCurrentItem().size(), 2u);
    // The source's own answer, passed through by the page player.
    EXPECT_TRUE(page->beTVPlayForPlayingItem().value_or(false));

    auto next = LMVideoItem::itemWithTitle("Next", "file:///next.mp4");
    // The screen made earlier is kept. Its movie player gets the new item's play address.
    page->setPlayItem(next);
    EXPECT_EQ(page->playingItem(), next);
    EXPECT_EQ(screen->moviePlayer()->URL(), "file:///next.mp4");
}

// Closing drops the data source from the page player and from the screen, but the screen object
// itself stays reachable.
TEST_F(PageVideoPlayerTest, ClosingTellsTheDelegateAndDropsTheDataSource) {
    struct Closing : browser::LMVideoPlayerDelegate {
        // A count and not a flag, so that a second close message would be noticed.
        int closed = 0;
        std::vector<std::string> downloads;
        void didClosePlayerViewController(browser::TFMoviePlayerViewController&) override { ++closed; }
        void downloadForItem(const std::shared_ptr<LMVideoItem>& item) override { downloads.push_back(item->title()); }
    };
    auto closing = std::make_shared<Closing>();
    page->setDelegate(closing);
    // No item is passed here. The title given with the address comes back in the item that the
    // download button hands to the delegate.
    auto screen = page->playerViewControllerForUrl("file:///clip.mp4", "Clip");
    page->setDataSource(source);
    screen->moviePlayer()->view()->controlsView()->downloadControl()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    EXPECT_EQ(closing->downloads, std::vector<std::string>{"Clip"});
    screen->dismiss();
    EXPECT_EQ(closing->closed, 1);
    EXPECT_EQ(page->dataSource(), nullptr);
    EXPECT_EQ(screen->dataSource(), nullptr);
    EXPECT_EQ(page->playerController(), screen) << "the last screen is kept";
    EXPECT_FALSE(page->isPlaying());
}

// When two rows have the same path the later one is marked. The list closes itself, and the time
// for that runs from its first layout, whatever layouts follow.
TEST_F(PageVideoPlayerTest, EpisodeListMarksTheLaterPathMatchAndClosesFiveSecondsAfterItsFirstLayout) {
    auto list = browser::LMVideoSelectView::create({0, 0, 1024, 768});
    auto items = episodes(4);
    // Has the path of Episode 2 and another query, at index 4. The mark goes there even though
    // items[1] is the very object set as playing.
    items.push_back(LMVideoItem::itemWithTitle("Again", "", "", "http://site/show/e2?again", "", 0, ""));
    list->setVideoItems(items);
    list->setPlayingItem(items[1]);
    EXPECT_EQ(list->currentIndex(), 4u);
    window->addSubview(list);
    window->layoutIfNeeded();
    EXPECT_EQ(list->tableView()->frame(), platform::Rect(1, 63, 180, 604));
    // The playing episode's row is drawn marked: blue text and the arrow; the others white, no picture.
    auto expectMarked = [&](size_t marked) {
        // Goes over all rows and not just the marked one, so a mark left behind on the old row is
        // found as well.
        for (size_t row = 0; row < items.size(); ++row) {
            SCOPED_TRACE(row);
            auto cell = list->tableView()->cellForRowAtIndexPath(
                platform::IndexPath::indexPathForRow(static_cast<long>(row), 0));
            ASSERT_TRUE(cell);
            const bool mark = row == marked;
            EXPECT_EQ(cell->textLabel()->textColor(),
                      mark ? platform::Color::rgba(106 / 255.0, 197 / 255.0, 1.0, 1.0) : platform::Color::whiteColor());
            EXPECT_EQ(cell->imageView()->image(),
                      mark ? platform::Image::imageNamed("TFMoviePlayer.bundle/bg_pick_arrow.png") : nullptr);
        }
    };
    expectMarked(4);
    // Another playing item moves the mark on the shown list; one that matches nothing leaves it.
    list->setPlayingItem(items[2]);
    EXPECT_EQ(list->currentIndex(), 2u);
    expectMarked(2);
    // This item has no site address and matches no row, so the mark stays at index 2.
    list->setPlayingItem(LMVideoItem::itemWithTitle("Elsewhere", "file:///x.mp4"));
    EXPECT_EQ(list->currentIndex(), 2u);
    expectMarked(2);
    // The second layout comes at 3 s. If it restarted the five seconds the list would close at 8
    // s, but it must be gone at 3 + 2.1 + 0.4 = 5.5 s.
    advance(3);
    list->setNeedsLayout();
    list->layoutIfNeeded();
    advance(2.1);
    advance(0.4);
    EXPECT_EQ(list->superview(), nullptr) << "closed 5 s after the first layout";
}

// The list closes after a pick only if its delegate answers true. A refusal leaves it on screen.
TEST_F(PageVideoPlayerTest, PickingAnEpisodeNeedsADelegateThatTakesIt) {
    struct Picker : browser::LMVideoSelectViewDelegate {
        bool takes = false;
        std::vector<std::string> picked;
        bool didSelectedByItem(const std::shared_ptr<LMVideoItem>& item) override {
            if (takes) picked.push_back(item->title());
            return takes;
        }
    };
    for (bool takes : {false, true}) {
        auto list = browser::LMVideoSelectView::create({0, 0, 1024, 768});
        auto picker = std::make_shared<Picker>();
        picker->takes = takes;
        list->setDelegate(picker);
        list->setVideoItems(episodes(3));
        window->addSubview(list);
        window->layoutIfNeeded();
        // The selection is passed straight to the table's delegate method, without a tap. Row 2
        // counts from 0 and is Episode 3.
        list->tableViewDidSelectRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(2, 0));
        advance(0.5);
        EXPECT_EQ(list->superview() != nullptr, !takes);
        if (takes) {
            EXPECT_EQ(picker->picked, std::vector<std::string>{"Episode 3"});
        }
        // The refused list is still in the window and must not stay there for the next round.
        list->removeFromSuperview();
    }
}

// An item shows the placeholder as soon as it is made and swaps it when its download delivers a
// picture. The downloader is held while the download runs and let go on success and on failure
// alike.
TEST_F(PageVideoPlayerTest, ItemPicturesStartAsThePlaceholderAndBecomeTheDownloadedOne) {
    auto placeholder = platform::Image::imageNamed("TFMoviePlayer.bundle/play.png");
    auto plain = LMVideoItem::itemWithTitle("Plain", "file:///p.mp4");
    // Compares pointers, so this relies on imageNamed giving the same object for the same name.
    EXPECT_EQ(plain->image(), placeholder);
    EXPECT_FALSE(plain->downloader()) << "no picture address, no download";

    const std::string folder = home() + "/pictures";
    std::filesystem::create_directories(folder);
    // The width of 24 is how the downloaded picture is recognised below.
    const platform::Data png = platform::Image::blank(24, 16, 1, platform::Color::greenColor())->pngData();
    FILE* file = std::fopen((folder + "/cover.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(png.bytes(), 1, png.length(), file);
    std::fclose(file);
    auto server = platform::HTTPServer::create();
    server->setDocumentRoot(folder);
    ASSERT_TRUE(server->start());
    // The port is asked from the running server, so this has to come after start().
    const std::string base = "http://127.0.0.1:" + std::to_string(server->listeningPort());
    auto item = LMVideoItem::itemWithTitle("Cover", base + "/cover.png", "file:///c.mp4", "", "", 0, "");
    // No such file lies in the served folder, so this download ends without a picture.
    auto missing = LMVideoItem::itemWithTitle("Missing", base + "/none.png", "file:///m.mp4", "", "", 0, "");
    EXPECT_EQ(item->image(), placeholder);
    // Waits for both downloads to end, at most 10 s. The pictures are compared after that, as
    // until then the placeholder would prove nothing about the missing one.
    ASSERT_TRUE(runUntil([&] { return !item->downloader() && !missing->downloader(); }, 10));
    ASSERT_NE(item->image(), nullptr);
    EXPECT_EQ(item->image()->pixelWidth(), 24);
    EXPECT_EQ(missing->image(), placeholder) << "a download without a picture keeps the placeholder";
    server->stop();
}

// The width is the first label, a gap of 5, the icon, another gap of 5 and the second label, cut
// to a whole number. Without an icon both gaps remain, so a 10 point icon adds exactly its own
// width.
TEST_F(PageVideoPlayerTest, SourcePictureDrawsBothLabelsAroundAnEmptyIcon) {
    auto item = LMVideoItem::itemWithTitle("T", "", "", "", "", 0, "Site");
    item->setSourceIcon(nullptr);
    auto composed = item->sourceImage();
    ASSERT_NE(composed, nullptr);
    // The two labels use different sizes, 16 and 14, so each has to be measured with its own font.
    const double first = platform::sizeWithFont("来源: ", platform::Font::boldSystemFontOfSize(16)).width;
    const double second = platform::sizeWithFont("Site", platform::Font::boldSystemFontOfSize(14)).width;
    EXPECT_NEAR(composed->size().width, std::trunc(first + 5 + 5 + second), 1.5);
    item->setSourceIcon(platform::Image::blank(10, 10, 1, platform::Color::redColor()));
    EXPECT_NEAR(item->sourceImage()->size().width, std::trunc(first + 5 + 10 + 5 + second), 1.5);
}

// Reads the loop count of the application extension and the delay of every frame.
struct GifFacts {
    int frames = 0;
    // Stays at -1 when no loop block is found. Zero would not do, as it is a valid count that
    // means looping for ever.
    int loopCount = -1;
    // In hundredths of a second. A frame without a control block adds no entry, so a list shorter
    // than the frame count shows that one is absent.
    std::vector<int> delays;
};

// Reads the file twice: giflib gives the frames and delays, and the raw bytes give the loop count.
// A file that cannot be opened returns the defaults, which the caller's comparisons then reject.
GifFacts readGif(const std::string& path) {
    GifFacts facts;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return facts;
    // The whole file has to be read in before the image count and the saved extensions can be
    // used.
    if (DGifSlurp(gif) == GIF_OK) {
        facts.frames = gif->ImageCount;
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock gcb{};
            if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) facts.delays.push_back(gcb.DelayTime);
        }
    }
    DGifCloseFile(gif, &error);
    // The loop count: the application block "NETSCAPE2.0", then a 3-byte sub-block 1, count low, count high.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("NETSCAPE2.0");
    // The name takes 11 bytes, so the sub-block size is at +11, its id at +12 and the count at +13
    // and +14. The bytes 5 and 0 give 5 | 0 << 8 = 5. The casts are needed because char may be
    // signed, and a byte of 200 would turn negative.
    if (at != std::string::npos && at + 15 < bytes.size() && bytes[at + 11] == 3 && bytes[at + 12] == 1)
        facts.loopCount = static_cast<unsigned char>(bytes[at + 13]) | (static_cast<unsigned char>(bytes[at + 14]) << 8);
    return facts;
}
// Checks the file with two separate readers, then the inputs that must give no file: names that
// are not a plain file name, and an empty list of pictures.
TEST_F(PageVideoPlayerTest, GifExportWritesOneFramePerPictureLoopingFiveTimes) {
    std::filesystem::create_directories(platform::FileManager::documentsDirectory());
    std::vector<std::shared_ptr<platform::Image>> pictures = {
        platform::Image::blank(32, 24, 1, platform::Color::redColor()),
        platform::Image::blank(32, 24, 1, platform::Color::greenColor()),
        platform::Image::blank(32, 24, 1, platform::Color::blueColor())};
    const auto path = LMVideoPlayer::exportAnimatedGifForImages(pictures, "a.gif");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, platform::FileManager::documentsDirectory() + "/a.gif");
    const GifFacts facts = readGif(*path);
    EXPECT_EQ(facts.frames, 3);
    EXPECT_EQ(facts.loopCount, 5);
    EXPECT_EQ(facts.delays, (std::vector<int>{0, 0, 0}));
    // ffprobe decodes the stream and counts the frames it really gets. Empty output turns into 0
    // through atoi and fails the comparison, with the raw text shown.
    const std::string counted = kesu_test::commandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
        *path + "'");
    EXPECT_EQ(std::atoi(counted.c_str()), 3) << counted;

    for (const char* bad : {"../x.gif", "sub/x.gif", "..", ""})
        EXPECT_FALSE(LMVideoPlayer::exportAnimatedGifForImages(pictures, bad).has_value()) << bad;
    // An empty result alone does not prove that nothing was written, so the place the first bad
    // name points to is looked at as well.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::FileManager::documentsDirectory()) / ".." /
                                         "x.gif"));
    EXPECT_FALSE(LMVideoPlayer::exportAnimatedGifForImages({}, "none.gif").has_value());
    EXPECT_FALSE(std::filesystem::exists(platform::FileManager::documentsDirectory() + "/none.gif"));
}

}  // namespace
}  // namespace player_test
