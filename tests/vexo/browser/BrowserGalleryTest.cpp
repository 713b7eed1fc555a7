// The browser's bars and views drawn on the virtual screen of each device and orientation, written as PNG
// files to the test's home folder, or to $KESU_GALLERY_DIR when it is set: the normal, search and
// enter-URL bars, the phone's bottom bar, the address field while loading (two ticks apart), the curved
// menu unfolded and the more-button grid in both orientations. Each picture is checked by its pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/RecentSearchesController.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/browser/VXCurveMenu_iPad.h"
#include "vexo/browser/VXIEToolBarItem_iPad.h"
#include "vexo/browser/VXIEToolBarItem_iPhone.h"
#include "vexo/browser/VXMoreButtonView.h"
#include "vexo/browser/VXWebBookmarkViewController.h"
#include "vexo/uikit/VXImage.h"

using namespace vexo;
using platform::InterfaceOrientation;

namespace {

// Draws browser bars and views without a real display, saves each as a PNG, reads the file back
// and checks chosen pixels or compares two pictures. The first test lays out a bar for each device
// and orientation in a window of matching size; the others draw single views or whole list
// screens. The device kind and the status bar orientation are shared state, so they are set before
// any screen or bar is made. Pictures go to one folder chosen in the set-up and have fixed names,
// so a later run into the same folder writes to the same files.
class BrowserGalleryTest : public BrowserScreenTest {
protected:
    void SetUp() override {
        BrowserScreenTest::SetUp();
        const char* folder = std::getenv("KESU_GALLERY_DIR");
        // An unset and an empty variable are treated alike: both fall back to the test's home
        // folder. The pointer is tested before it is read, as getenv gives null for an unset name.
        outputFolder = folder && *folder ? folder : home();
    }
    // Shows a plain screen in a navigation controller on a window of the orientation's size.
    std::shared_ptr<platform::ViewController> screenFor(bool pad, InterfaceOrientation orientation) {
        // The device has to be chosen before the screen size is read below, since the size depends
        // on it.
        pad ? usePad() : usePhone();
        platform::Application::sharedApplication()->setStatusBarOrientation(orientation);
        const platform::Size size = platform::Screen::mainScreen()->bounds().size;
        const bool landscape = orientation == InterfaceOrientation::LandscapeLeft ||
                               orientation == InterfaceOrientation::LandscapeRight;
        // The screen reports its portrait size, so the sides are swapped by hand for landscape: a
        // phone of 320 by 480 gets a window of 480 by 320.
        const platform::Rect frame = landscape ? platform::Rect(0, 0, size.height, size.width)
                                               : platform::Rect(0, 0, size.width, size.height);
        auto screen = platform::ViewController::create();
        // Replaces the fixture's window and navigation controller, so each call starts from a new
        // screen with nothing left of the previous device.
        window = platform::Window::create(frame);
        navigation = platform::NavigationController::create(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        advance(1);
        return screen;
    }
    // Lays the view out, writes it and loads the file again, so the pixel checks cover what was
    // really saved. Failures are recorded with EXPECT because gtest's fatal ASSERT cannot be used
    // in a function that returns a value; the result may therefore be null, and a caller must test
    // it before reading pixels.
    std::shared_ptr<platform::Image> snapshot(platform::View& view, const std::string& name) {
        view.layoutIfNeeded();
        const std::string path = (std::filesystem::path(outputFolder) / name).string();
        EXPECT_TRUE(view.writeSnapshotPNG(path)) << path;
        auto image = platform::Image::imageWithContentsOfFile(path);
        EXPECT_TRUE(image) << path;
        return image;
    }
    std::string outputFolder;
};

}  // namespace

TEST_F(BrowserGalleryTest, BarsOfEachDeviceOrientationAndType) {
    // The width is what the bar's picture must measure: the short side of the screen in portrait,
    // 768 or 320, and the long side in landscape, 1024 or 480.
    const struct {
        const char* name;
        bool pad;
        InterfaceOrientation orientation;
        double width;
    } devices[] = {
        {"tablet-portrait", true, InterfaceOrientation::Portrait, 768},
        {"tablet-landscape", true, InterfaceOrientation::LandscapeLeft, 1024},
        {"phone-portrait", false, InterfaceOrientation::Portrait, 320},
        {"phone-landscape", false, InterfaceOrientation::LandscapeLeft, 480},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        auto screen = screenFor(d.pad, d.orientation);
        const int orientation = static_cast<int>(d.orientation);
        std::shared_ptr<VXIEToolBarItem> bar;
        if (d.pad)
            bar = VXIEToolBarItem_iPad::create(screen);
        else
            bar = VXIEToolBarItem_iPhone::create(screen);
        auto navigationBar = navigation->navigationBar();
        for (const auto& [type, kind] :
             {std::pair{kNaviBarNormal, "normal"}, std::pair{kNaviBarSearch, "search"},
              std::pair{kNaviBarEnterURL, "enter-url"}}) {
            // One bar object is set up again for each type, so the test also covers changing from
            // one type to the next. The clock then runs so that the change is finished before the
            // picture is taken.
            bar->setupNavibarItemsWithType(type, orientation, {});
            advance(1);
            auto image = snapshot(*navigationBar, std::string("bar-") + d.name + "-" + kind + ".png");
            ASSERT_TRUE(image);
            // The picture has one pixel for each point, which is why the converted points below
            // can be used directly as pixel positions.
            EXPECT_EQ(image->pixelWidth(), d.width);
            // The address field shows where it is on the bar, and not on the phone's search bar.
            const bool fieldShown = d.pad || type != kNaviBarSearch;
            auto field = bar->addressTextField();
            // Each condition covers another way for the field to be out of sight: off the window,
            // hidden, squeezed to no width or taken off its parent. The whole must equal the
            // expectation, so a field that shows up on the phone's search bar fails as well.
            EXPECT_EQ(field->window() != nullptr && !field->isHidden() && field->frame().width() > 0 &&
                          field->superview() != nullptr,
                      fieldShown);
            if (fieldShown) {
                // The field's white inside is on the picture, not covered by a neighbour.
                const platform::Point inside =
                    field->convertPointToView({20, field->bounds().height() / 2}, navigationBar.get());
                const platform::Color c =
                    image->pixelAt(static_cast<int>(inside.x), static_cast<int>(inside.y));
                // Pure white adds up to 3, so 2.7 means an average of 0.9 for each channel. A
                // neighbour lying over the field, or a missing background, would pull the sum
                // below that.
                EXPECT_GT(c.red() + c.green() + c.blue(), 2.7) << kind;
            }
        }
        // The loop ended with the enter-URL type, so the bar is put back to normal before the
        // phone's bottom items are taken from it.
        bar->setupNavibarItemsWithType(kNaviBarNormal, orientation, {});
        if (!d.pad) {
            // The cast holds because the branch above makes the phone type whenever the device is
            // not a tablet. The bottom items must be handed to the screen and the toolbar unhidden
            // before there is anything to draw.
            auto phone = std::static_pointer_cast<VXIEToolBarItem_iPhone>(bar);
            screen->setToolbarItems(phone->toolbarItems());
            navigation->setToolbarHidden(false);
            advance(1);
            auto toolbar = navigation->toolbar();
            ASSERT_TRUE(toolbar);
            auto image = snapshot(*toolbar, std::string("bottom-bar-") + d.name + ".png");
            ASSERT_TRUE(image);
            // The button backgrounds are drawn across the bar.
            auto back = toolbar->items()[1]->customView();
            ASSERT_TRUE(back);
            // The sample lies halfway across the button but just 3 points below its upper edge, so
            // that it lands on the background and not on the icon in the middle.
            const platform::Point centre =
                back->convertPointToView({back->bounds().width() / 2, 3}, toolbar.get());
            EXPECT_GT(image->pixelAt(static_cast<int>(centre.x), static_cast<int>(centre.y)).alpha(), 0.5);
        }
    }
}

TEST_F(BrowserGalleryTest, LoadingFieldCurvedMenuAndMoreGrid) {
    auto screen = screenFor(true, InterfaceOrientation::Portrait);
    auto root = screen->view();
    auto field = SSAddressTextField::create({20, 20, 301, 31});
    field->setText("http://video.example/watch");
    root->addSubview(field);
    field->layoutIfNeeded();
    field->setLoading(true);
    // The clock moves one tick at a time so that the animation takes its steps one after another,
    // as it would in use, instead of in one jump.
    for (int i = 0; i < 20; ++i) advance(SSAddressTextFieldBackgroundView::kStepInterval);
    // The position is remembered before the first picture. Two ticks later it must differ, which
    // tells a stopped animation apart from one that moves but is not redrawn.
    const double x = field->backgroundView()->innerView()->frame().x();
    auto first = snapshot(*field, "address-loading-1.png");
    advance(SSAddressTextFieldBackgroundView::kStepInterval);
    advance(SSAddressTextFieldBackgroundView::kStepInterval);
    auto second = snapshot(*field, "address-loading-2.png");
    ASSERT_TRUE(first && second);
    EXPECT_NE(field->backgroundView()->innerView()->frame().x(), x);
    // Compares 49 points along one row, from 5 to 245 in steps of 5. Single points may keep their
    // colour when a stripe moves, so one difference is enough.
    int differing = 0;
    for (int px = 5; px < 250; px += 5)
        if (!(first->pixelAt(px, 5) == second->pixelAt(px, 5))) ++differing;
    EXPECT_GT(differing, 0) << "the stripes moved";

    // The browser's place for the menu moved 200 points up and left: x = 383 and y = 554. The
    // square then ends at 703 and 874, inside the 768 by 1024 screen.
    auto menu = VXCurveMenu_iPad::create({768 - 320 + 135 - 200, 1024 - 320 + 50 - 200, 320, 320});
    root->addSubview(menu);
    menu->setExpanding(true);
    // Gives the unfolding one second in small steps, so that the items have reached their places
    // before the picture is taken.
    for (int i = 0; i < 100; ++i) advance(0.01);
    auto fan = snapshot(*menu, "curved-menu.png");
    ASSERT_TRUE(fan);
    for (const auto& item : menu->menusArray()) {
        // The picture is of the menu alone, so an item's centre in the menu is also its position
        // in the picture.
        const platform::Point p = item->center();
        EXPECT_GT(fan->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y)).alpha(), 0.5)
            << "an item is drawn there";
    }

    for (const auto& [orientation, name] :
         {std::pair{InterfaceOrientation::Portrait, "more-grid-portrait.png"},
          std::pair{InterfaceOrientation::LandscapeLeft, "more-grid-landscape.png"}}) {
        usePhone();
        // Set before the bar and its buttons are made, as the grid's arrangement depends on the
        // orientation: two rows in portrait, one in landscape.
        platform::Application::sharedApplication()->setStatusBarOrientation(orientation);
        auto phoneScreen = platform::ViewController::create();
        auto bar = VXIEToolBarItem_iPhone::create(phoneScreen);
        auto panel = VXMoreButtonView::create();
        panel->setSubViews(bar->moreButtonItems());
        auto background = VXImage::iphoneMoreBackgroundWithOrientation(static_cast<int>(orientation));
        panel->setImage(background);
        // The phone browser gives the panel its image's size; the drawn stand-in image is small, so the
        // harness uses the panel's size on a phone screen.
        const bool portrait = orientation == InterfaceOrientation::Portrait;
        panel->setFrame({0, 0, portrait ? 320.0 : 480.0, portrait ? 160.0 : 80.0});
        // Called directly because the panel belongs to no window here, and the button frames are
        // read below.
        panel->layoutSubviews();
        auto image = snapshot(*panel, name);
        ASSERT_TRUE(image);
        const auto& buttons = panel->subviews();
        // Fatal on purpose: the checks after it index up to the fifth button and would read past
        // the end of a shorter list.
        ASSERT_EQ(buttons.size(), 5u);
        // In portrait the fourth button must lie lower than the first, so the first row holds at
        // most three. In landscape the last button must share the first one's height.
        if (orientation == InterfaceOrientation::Portrait)
            EXPECT_GT(buttons[3]->frame().y(), buttons[0]->frame().y()) << "two rows";
        else
            EXPECT_EQ(buttons[4]->frame().y(), buttons[0]->frame().y()) << "one row";
    }
}

TEST_F(BrowserGalleryTest, BookmarkAndRecentSearchListsAfterTouches) {
    usePhone();
    for (const auto& [name, url, count] :
         {std::tuple{"Video site", "http://video.example/", 5}, std::tuple{"News", "http://news.example/", 3},
          std::tuple{"Weather", "http://weather.example/", 1}})
        ASSERT_TRUE(VXBookmarkItem::bookmarkItemWithName(std::string(name), std::string(url), count)->save());
    // Made after the three bookmarks were saved, so the list has them when it appears. Deleting
    // row 2, the last, must leave two.
    auto list = VXWebBookmarkViewController::create();
    show(list);
    swipeDelete(*list->tableView(), 2);
    auto afterSwipe = snapshot(*window, "bookmarks-after-swipe.png");
    ASSERT_TRUE(afterSwipe);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    tapItem(list->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(list->isEditing());
    auto editing = snapshot(*window, "bookmarks-editing.png");
    ASSERT_TRUE(editing);
    // Both pictures show the same window and the same two rows, so a difference in the data has to
    // come from switching to editing.
    EXPECT_FALSE(afterSwipe->pngData() == editing->pngData()) << "editing shows its delete controls";

    auto recents = RecentSearchesController::create();
    show(recents);
    for (const char* text : {"cartoons", "Cooking", "news", "Éclair recipe"})
        recents->addToRecentSearches(std::string(text));
    // Calls the appearance hook by hand after the searches were added, so that the list is brought
    // up to date before it is filtered.
    recents->viewWillAppear(false);
    recents->filterResultsUsingString("c");
    // The two rows are "cartoons" and "Cooking": the match ignores case and looks at the beginning
    // of the text. "Éclair recipe" has a c further in, so matching anywhere would give three rows.
    EXPECT_EQ(recents->tableView()->numberOfRowsInSection(0), 2);
    auto filtered = snapshot(*window, "recent-searches-filtered.png");
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->pixelWidth(), 320);
}
