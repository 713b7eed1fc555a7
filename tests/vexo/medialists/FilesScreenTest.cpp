// The local files screen over the real library model: switching lists by swipes, per-list sorting, the
// hide-extension change and the Wi-Fi rescan.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "tests/vexo/medialists/MediaListsFixture.h"
#include "vexo/files/VXFilesManagerModel.h"
#include "vexo/files/VXGridViewCell.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/foundation/VXText.h"
#include "vexo/medialists/VXFileManagerToolbarItems.h"
#include "vexo/medialists/VXFilesManagerViewController.h"
#include "vexo/uikit/VXImage.h"

namespace {

using namespace vexo;
using namespace vexo::testing;
using platform::GestureRecognizerState;

// Runs the files screen against a real documents folder. SetUp() writes the files, showScreen()
// opens the screen once the model has loaded and keeps it in `screen`, and the tests then drive it
// by swipe(), by touches or by notifications. What the first listing has to see, a file or a
// stored preference, must be in place before showScreen() is called.
class FilesScreenTest : public MediaListsTest {
protected:
    void SetUp() override {
        MediaListsTest::SetUp();
        documents = FileManagerCategory::documentsPath();
        platform::FileManager::defaultManager()->createDirectoryAtPath(documents, true);
        // The two videos are the pair that sorting is checked on: with "FilesSort" off they are
        // listed b, a, so a.mkv in front means that the direction was turned over. Adding another
        // video here changes the expected names and the row count in the tests below.
        for (const char* name : {"b.mkv", "a.mkv", "s.zefa", "m.mp3"}) write(name);
    }
    // The temporary stream closes at the end of the statement, so the file is on disk when this
    // returns. One byte is enough because the lists go by the file's name, not by its content.
    void write(const std::string& name) { std::ofstream(documents + "/" + name) << "x"; }
    std::shared_ptr<VXFilesManagerViewController> showScreen() {
        screen = VXFilesManagerViewController::create();
        host(screen);
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one. A model that fails to load is therefore reported here, and
        // the test goes on.
        EXPECT_TRUE(runUntil([] { return VXFilesManagerModel::filemanagerModelInit(); }));
        advance(1.0);  // fills the lists
        advance(1.0);  // scans the folders
        return screen;
    }
    std::vector<std::string> tableNames() {
        std::vector<std::string> names;
        for (const auto& r : screen->tableView()->items()) names.push_back(r->name().value_or(""));
        return names;
    }
    // A swipe of the given horizontal steps (translations) ending with the last.
    void swipe(const std::vector<double>& steps) {
        // The steps are distances from where the pan began, not increments: {40, 120} ends 120 to
        // the right, not 160. An empty list is a pan that begins and ends at 0.
        screen->didPan(GestureRecognizerState::Began, 0);
        for (double x : steps) screen->didPan(GestureRecognizerState::Changed, x);
        screen->didPan(GestureRecognizerState::Ended, steps.empty() ? 0 : steps.back());
        advance(0.5);
    }
    std::shared_ptr<platform::Button> sortButton() {
        // The button is the custom view of the first item in a toolbar that itself sits inside the
        // left bar button item. It is looked up afresh on each call because the history list shows
        // a different sort button from the others. The result is null without a toolbar, and the
        // tests use it unchecked.
        auto toolbar = VXFileManagerToolbarItems::toolbarOf(screen->navigationItem()->leftBarButtonItem());
        return toolbar ? std::dynamic_pointer_cast<platform::Button>(toolbar->items()[0]->customView())
                       : nullptr;
    }
    std::string documents;
    std::shared_ptr<VXFilesManagerViewController> screen;
};

TEST_F(FilesScreenTest, SwipesMoveToTheNeighbouringLists) {
    showScreen();
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"b.mkv", "a.mkv"}));
    EXPECT_TRUE(window->writeSnapshotPNG(snapshotPath("videos.png")));
    struct Case {
        std::vector<double> steps;
        int expected;
        std::string middle, left, right;
    };
    // From videos: right to history, left back; a reversal ends on the other neighbour; one point commits.
    const std::vector<Case> cases = {
        {{40, 120}, 3, "History", "Music", "Video"}, {{-60, -200}, 0, "Video", "History", "Seed"},
        {{-1}, 1, "Seed", "Video", "Music"},         {{-30, 50, 90}, 0, "Video", "History", "Seed"},
        {{-100}, 1, "Seed", "Video", "Music"},       {{-100}, 2, "Music", "Seed", "History"},
    };
    // The cases form one chain, each starting on the list where the one before ended. The lists
    // are a ring of 0 Video, 1 Seed, 2 Music and 3 History: a swipe to the right steps down, one
    // to the left steps up, and both wrap. So 120 takes 0 to 3 and -200 takes 3 to 0. In the
    // fourth case the pan starts at -30 but ends at 90, and the end decides: 1 to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middle);
        swipe(c.steps);
        EXPECT_EQ(screen->currentListType(), c.expected);
        EXPECT_EQ(screen->lastListType(), c.expected);
        EXPECT_EQ(screen->labelMiddle()->text(), VXText::localString(c.middle));
        EXPECT_EQ(screen->labelLeft()->text(), VXText::localString(c.left));
        EXPECT_EQ(screen->labelRight()->text(), VXText::localString(c.right));
        EXPECT_TRUE(screen->shouldRefresh()) << "refreshing resumes";
        EXPECT_FALSE(screen->nextSnapshot()) << "the snapshots go when the slide ends";
    }
    EXPECT_EQ(tableNames(), std::vector<std::string>{"m.mp3"});
    // No sideways move: the list stays.
    swipe({});
    EXPECT_EQ(screen->currentListType(), 2);

    // A pan while editing switches nothing.
    screen->setEditingAction();
    swipe({-200});
    EXPECT_EQ(screen->currentListType(), 2);
    // Called a second time to leave editing again; otherwise the drag below would switch nothing
    // either.
    screen->setEditingAction();

    // The real gesture: a one-finger drag to the right over the content.
    const platform::Rect content =
        screen->contentView()->convertRectToView(screen->contentView()->bounds(), window.get());
    // The drag takes window coordinates, hence the conversion above. It runs 200 points to the
    // right, which steps down from Music (2) to Seed (1).
    window->drag({content.midX() - 100, content.midY()}, {content.midX() + 100, content.midY()}, 8);
    advance(0.5);
    EXPECT_EQ(screen->currentListType(), 1);
}

// A clip made by ffmpeg is parsed for real: its grid tile shows the movie placeholder until the parse
// thread ends, then the clip's first picture (all red) in the tile's picture area.
TEST_F(FilesScreenTest, AVideoTileFlipsInItsFirstPictureWhenTheRealParseEnds) {
    const std::string clip = documents + "/red.mp4";
    // A status other than 0, as when ffmpeg is not installed, ends the test here rather than
    // letting it wait for a picture that cannot come.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240:d=1 -pix_fmt yuv420p " + clip +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    platform::UserDefaults::standardUserDefaults()->setInteger(2, "VideoDisplayMode");  // the grid
    showScreen();
    auto grid = screen->gridView();
    ASSERT_TRUE(grid);
    std::shared_ptr<VXVideoGridViewCell> tile;
    // a.mkv and b.mkv have tiles as well, so the clip's tile is picked by its record's file name.
    // Cells of another class, or without a record yet, are passed over until a later try.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& cell : grid->visibleCells()) {
            auto video = std::dynamic_pointer_cast<VXVideoGridViewCell>(cell);
            if (video && video->record() && video->record()->fileName().value_or("") == "red.mp4") tile = video;
        }
        return tile != nullptr;
    }));
    // The placeholder is a picture too, so a non-null image alone proves nothing; it must also
    // differ from VXImage::movie(). The longer limit leaves time for the real parse thread.
    ASSERT_TRUE(runUntil([&] { return tile->image() && tile->image() != VXImage::movie(); }, 30));
    EXPECT_FALSE(tile->isWatchingParse());
    advance(1.0);  // the flip's animation ends
    window->layoutIfNeeded();
    auto picture = window->snapshotImage();
    ASSERT_TRUE(picture);
    const platform::Data png = picture->pngData();
    // Saved before the colour checks, so that the picture is there to look at when they fail.
    std::ofstream(snapshotPath("videos-grid-parsed.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    const platform::Rect area = tile->imageView()->convertRectToView(tile->imageView()->bounds(), window.get());
    // The window point is used directly as a pixel index, which relies on a snapshot of one pixel
    // per point.
    const platform::Color centre = picture->pixelAt(static_cast<int>(area.midX()), static_cast<int>(area.midY()));
    // Limits instead of exact red, because the conversion to yuv420p and the encoding can shift
    // the colour a little.
    EXPECT_GT(centre.red(), 0.8);
    EXPECT_LT(centre.green(), 0.2);
    EXPECT_LT(centre.blue(), 0.2);
}

TEST_F(FilesScreenTest, EachListKeepsItsSortDirectionAndHistorySortsByTime) {
    // Stored as true, unlike the videos' direction, so a screen that used one direction for both
    // lists would show the wrong image after the swipe.
    platform::UserDefaults::standardUserDefaults()->setBool(true, "PlayHistorySort");
    showScreen();
    EXPECT_EQ(sortButton()->imageForState(platform::ControlStateNormal),
              VXImage::fileManagerSort(false, false));
    swipe({80});  // to history
    EXPECT_EQ(sortButton()->imageForState(platform::ControlStateNormal),
              VXImage::fileManagerSortWithTime(true, false))
        << "the time-sort button shows the stored direction";
    tapView(sortButton());
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey("PlayHistorySort"));
    EXPECT_EQ(sortButton()->imageForState(platform::ControlStateNormal),
              VXImage::fileManagerSortWithTime(false, false));
    swipe({-80});  // back to videos: the base's sort button with the videos' direction
    EXPECT_EQ(sortButton()->imageForState(platform::ControlStateNormal),
              VXImage::fileManagerSort(false, false));
    tapView(sortButton());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("FilesSort"));
    EXPECT_EQ(tableNames(), (std::vector<std::string>{"a.mkv", "b.mkv"}));
    // Sorting the videos must not spill over into the setting of another list.
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey("OthersSort"));
}

TEST_F(FilesScreenTest, HideExtensionRenamesBothViewsAndAWifiFileIsListedAtOnce) {
    showScreen();
    auto proxy = VXPreferenceProxy::sharedVXPreferenceProxy();
    // Works on a copy and hands it back through setPreferences(), so the other settings keep their
    // values.
    auto preferences = std::make_shared<VXPreferencesSetup>(*proxy->preferences());
    preferences->setHideExtension(platform::Value(true));
    proxy->setPreferences(preferences);
    platform::NotificationCenter::defaultCenter()->postNotificationName("VXNoti_HideFileExtension");
    auto row = screen->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel()->text(), "b");
    // The display mode is not set to the grid in this test, so the grid is given its size and
    // reloaded by hand before its first cell is asked for.
    screen->gridView()->setFrame(screen->contentView()->bounds());
    screen->gridView()->reloadData();
    auto tile = std::dynamic_pointer_cast<VXVideoGridViewCell>(screen->gridView()->cellForItemAtIndex(0));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name(), "b");

    write("new.mkv");
    platform::NotificationCenter::defaultCenter()->postNotificationName("FILE_CHANGED_THROUGH_WIFI");
    // No advance() stands between the post and this check, so the rescan has to finish within the
    // post itself: the two videos plus new.mkv make 3.
    EXPECT_EQ(tableNames().size(), 3u);
}

}  // namespace
