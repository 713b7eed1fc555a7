// The change-avatar menu: the crop and scale of picked pictures (checked on pixels), the picker's back
// buttons, the upload of a picture from a photo folder to the loopback account service, and the way back
// to the signed-in screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/leftpanel/account/UserPhotoController.h"
#include "browser/popover/PVPopoverController.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;
using platform::Color;

namespace {

// A picture split into three bands across its longer side: red, green (the middle half), blue.
std::shared_ptr<platform::Image> bands(double w, double h) {
    // Bands are cut at a quarter and three quarters of the longer side: a 100 by 50 picture is red
    // from x 0 to 25, green to 75 and blue to 100. A tall picture gets the same cuts from top to
    // bottom.
    auto ctx = platform::GraphicsContext::bitmap({w, h});
    // A square counts as wide, so its bands run left to right; the square case further down reads
    // its red and blue pixels on that basis.
    bool wide = w >= h;
    double len = wide ? w : h;
    const std::pair<double, Color> parts[] = {
        {0, Color::redColor()}, {len / 4, Color::greenColor()}, {len * 3 / 4, Color::blueColor()}};
    for (std::size_t i = 0; i < 3; ++i) {
        // A band ends where the next one starts, and the last one ends at the full length, so the
        // bands leave no gap and do not overlap.
        double from = parts[i].first, to = i + 1 < 3 ? parts[i + 1].first : len;
        ctx->setFillColor(parts[i].second);
        ctx->fillRect(wide ? platform::Rect{from, 0, to - from, h} : platform::Rect{0, from, w, to - from});
    }
    return ctx->makeImage();
}

// Compares red, green and blue with a tolerance of 0.05 per channel, which absorbs small rounding
// from scaling and encoding. Alpha is not compared.
bool near(const Color& a, const Color& b) {
    return std::abs(a.red() - b.red()) < 0.05 && std::abs(a.green() - b.green()) < 0.05 &&
           std::abs(a.blue() - b.blue()) < 0.05;
}

// The shorter side is scaled to 46 and the overflow of the longer side is split evenly. For 100 by
// 50 the scale is 46 / 50 = 0.92, giving 92 by 46, and x is (46 - 92) / 2 = -23. Smaller pictures
// are enlarged, as 23 by 23 shows, and a picture with a zero side gives an empty rectangle.
TEST(AvatarCrop, PicturesAreScaledToFillTheSquareAndCentred) {
    const struct {
        platform::Size size;
        platform::Rect rect;
    } cases[] = {
        {{100, 50}, {-23, 0, 92, 46}}, {{50, 100}, {0, -23, 46, 92}}, {{46, 46}, {0, 0, 46, 46}},
        {{23, 23}, {0, 0, 46, 46}},    {{0, 10}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserPhotoController::avatarDrawRect(c.size), c.rect) << c.size.width;
}

// Of the 92 points drawn across, the 23 cut off at either end are a quarter of the picture,
// exactly the red and blue bands. Any red or blue in the result would mean a wrong offset or a
// squeezed picture.
TEST(AvatarCrop, OnlyTheMiddleShowsInTheDrawnImage) {
    for (auto size : {platform::Size{100, 50}, platform::Size{50, 100}}) {
        auto avatar = UserPhotoController::avatarImage(*bands(size.width, size.height));
        ASSERT_TRUE(avatar);
        // The avatar measures 46 points but holds 92 pixels, two per point, so the pixel positions
        // below run from 0 to 91.
        EXPECT_EQ(avatar->pixelWidth(), 92);
        EXPECT_EQ(avatar->size(), (platform::Size{46, 46}));
        // Four points just inside the edges and the centre. The edge points matter most, since a
        // crop that is slightly off would show there first.
        for (auto [x, y] : {std::pair{1, 46}, {90, 46}, {46, 1}, {46, 90}, {46, 46}})
            EXPECT_TRUE(near(avatar->pixelAt(x, y), Color::greenColor()))
                << size.width << " at " << x << "," << y;
    }
    // A square picture keeps its edges.
    auto square = UserPhotoController::avatarImage(*bands(46, 46));
    // Nothing is cut from a square, so red fills the first quarter, pixels 0 to 22, and blue the
    // last, from pixel 69 on.
    EXPECT_TRUE(near(square->pixelAt(2, 46), Color::redColor()));
    EXPECT_TRUE(near(square->pixelAt(89, 46), Color::blueColor()));
}

// Gives each test a window, a photo folder holding one wide picture, and helpers to open the
// signed-in screen in a popover and to look for the back buttons.
class AvatarScreenTest : public account_test::AccountFixture {
protected:
    void SetUp() override {
        // The base set-up runs first because the paths used below, such as those under home(),
        // come from the fixture.
        AccountFixture::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        // The tests check popovers and screens right after opening or closing them, so animations
        // must not take time.
        platform::ViewAnimation::setTimeScale(0);
        window = platform::Window::create({0, 0, 768, 1024});
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        LMPluginLeftPanel::setCachePath(cache);
        BookmarkManager::setLeftPanelCachePath(cache);
        album = home() + "/album";
        std::filesystem::create_directories(album);
        platform::ImagePickerController::setFolderForSourceType(
            platform::ImagePickerControllerSourceType::PhotoLibrary, album);
        photo = album + "/wide.png";
        // The picture is 100 by 50, so its avatar must be green right to the edges; the upload
        // test relies on this.
        platform::FileManager::writeToFile(bands(100, 50)->pngData(), photo, true);
    }
    void TearDown() override {
        // Queued bookmark work is finished before the window and the base fixture go away, so it
        // does not run on into the tear-down.
        BookmarkManager::instance()->waitUntilQueueIsEmpty();
        if (window) window->setHidden(true);
        window.reset();
        AccountFixture::TearDown();
    }
    // The folder path is registered in both cases; what differs is whether the directory is
    // created. A registered path with no directory behind it stands for a device without a camera.
    void setCamera(bool present) {
        std::string folder = home() + "/camera";
        if (present) std::filesystem::create_directories(folder);
        platform::ImagePickerController::setFolderForSourceType(
            platform::ImagePickerControllerSourceType::Camera, folder);
    }
    // The screen is given its popover because changeHeaderImg() works through it, swapping the
    // popover's content for the menu. The popover is kept in the fixture so that tests can look at
    // the content that replaces the screen.
    std::shared_ptr<SignedViewController> showSigned() {
        auto screen = SignedViewController::create();
        popover = PVPopoverController::create(screen);
        popover->setPopoverContentSize(screen->contentSize());
        screen->setPopover(popover);
        popover->presentPopoverFromRect({0, 14, 300, 110}, window, platform::PopoverArrowDirectionLeft,
                                        false);
        // The result is dropped: the call is there to have the view built before a test uses the
        // screen.
        screen->view();
        return screen;
    }
    // Counts direct subviews that are this very button. A number, not a yes or no, lets a test
    // catch a button added twice, and a null button counts as absent.
    static int count(const platform::View& in, const std::shared_ptr<platform::Button>& button) {
        int n = 0;
        if (!button) return 0;
        for (const auto& v : in.subviews())
            if (v == button) ++n;
        return n;
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<PVPopoverController> popover;
    std::string album, photo;
};

TEST_F(AvatarScreenTest, APictureFromTheAlbumBecomesTheAvatar) {
    setCamera(true);
    signIn();
    auto signedScreen = showSigned();
    signedScreen->changeHeaderImg();
    auto menu = std::dynamic_pointer_cast<UserPhotoController>(popover->contentViewController());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isModalInPopover());
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{332, 199}));
    // The step tells where the menu stands: 0 while it shows itself, 2 once the library is open,
    // and -1 for the camera in the next test.
    EXPECT_EQ(menu->step(), 0);

    menu->onPhotoLibButtonPress(menu->view());
    auto picker = menu->picker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(menu->pickerPopover()->isPopoverVisible());
    EXPECT_EQ(menu->step(), 2);
    // The back button is placed in the picker view's first subview. The same object is looked at
    // again after the push and the pop below.
    auto first = picker->view()->subviews().at(0);
    EXPECT_EQ(count(*first, menu->photoBackBtn()), 1);
    // Into an album and back: the back button shows again, once.
    picker->pushViewController(platform::ViewController::create(), false);
    EXPECT_EQ(count(*first, menu->photoBackBtn()), 0);
    EXPECT_EQ(count(*first, menu->cameraBackBtn()), 0);
    // Each screen the picker shows gets the default bar style and the bar's back item shows its back button.
    auto bar = picker->navigationBar();
    ASSERT_TRUE(bar->backItem());
    // The style and the hidden back button are first set to the opposite of what is expected, so
    // the checks below can pass only if the call changes them.
    bar->setBarStyle(platform::BarStyle::Black);
    bar->backItem()->setHidesBackButton(true);
    menu->navigationControllerWillShowViewController(*picker, *picker->topViewController(), false);
    EXPECT_EQ(bar->barStyle(), platform::BarStyle::Default);
    EXPECT_FALSE(bar->backItem()->hidesBackButton());
    // The pushed screen is still on top, so the call must not bring the menu's own back button
    // back; that waits for the pop to the first screen.
    EXPECT_EQ(count(*first, menu->photoBackBtn()), 0);
    picker->popViewControllerAnimated(false);
    EXPECT_EQ(count(*first, menu->photoBackBtn()), 1);

    ASSERT_TRUE(picker->pickImageAtPath(photo));
    EXPECT_FALSE(menu->pickerPopover());
    // Waits for both ends: the service may hold the picture before the client has dealt with the
    // answer, and going back should start after both.
    ASSERT_TRUE(runUntil([&] { return !accounts->avatar(qid).empty() && client()->actionType() == 0; }));
    auto uploaded = platform::Image::imageWithData(accounts->avatar(qid));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->pixelWidth(), 92);
    // Had the picture been squeezed into the square instead of cropped, this pixel near the left
    // edge would be red.
    EXPECT_TRUE(near(uploaded->pixelAt(1, 46), Color::greenColor()));

    // Going back puts a signed-in screen into the same popover, and its header must now show the
    // 92 pixel wide avatar.
    menu->onBack();
    auto back = std::dynamic_pointer_cast<SignedViewController>(popover->contentViewController());
    ASSERT_TRUE(back);
    back->view();
    ASSERT_TRUE(back->headerImg()->image());
    EXPECT_EQ(back->headerImg()->image()->pixelWidth(), 92);
    std::filesystem::create_directories(KESU_LEFTPANEL_SNAPSHOT_DIR);
    window->layoutIfNeeded();
    EXPECT_TRUE(
        window->writeSnapshotPNG(std::string(KESU_LEFTPANEL_SNAPSHOT_DIR) + "/avatar-after-upload.png"));
}

TEST_F(AvatarScreenTest, TheCameraHasItsOwnBackButtonAndLeadsBackToTheMenu) {
    setCamera(true);
    signIn();
    auto signedScreen = showSigned();
    signedScreen->changeHeaderImg();
    auto menu = std::dynamic_pointer_cast<UserPhotoController>(popover->contentViewController());
    ASSERT_TRUE(menu);
    menu->view();
    menu->onCameraButtonPress(menu->view());
    EXPECT_EQ(menu->step(), -1);
    auto first = menu->picker()->view()->subviews().at(0);
    EXPECT_EQ(count(*first, menu->cameraBackBtn()), 1);
    EXPECT_EQ(count(*first, menu->photoBackBtn()), 0);
    // Fires the button's own action instead of calling a handler, so the link between button and
    // menu is tested too. The same menu object must remain in the popover, with nothing uploaded.
    menu->cameraBackBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(menu->step(), 0);
    EXPECT_FALSE(menu->pickerPopover());
    EXPECT_EQ(popover->contentViewController(), menu);
    EXPECT_EQ(accounts->avatar(qid).length(), 0u);
}

TEST_F(AvatarScreenTest, WithoutACameraTheLibraryOpensAtOnceAndItsBackButtonReturnsToTheSignedScreen) {
    setCamera(false);
    signIn();
    auto signedScreen = showSigned();
    signedScreen->changeHeaderImg();
    // The signed-in screen stays; the library opens at once, pointing at the account popover.
    EXPECT_EQ(popover->contentViewController(), signedScreen);
    // The menu is not the popover's content here, so it is reached through the signed-in screen
    // that holds it.
    auto menu = signedScreen->photoController();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->pickerPopover());
    EXPECT_TRUE(menu->pickerPopover()->isPopoverVisible());
    EXPECT_EQ(menu->step(), 2);
    auto first = menu->picker()->view()->subviews().at(0);
    ASSERT_EQ(count(*first, menu->photoBackBtn()), 1);
    menu->photoBackBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(menu->pickerPopover());
    auto back = std::dynamic_pointer_cast<SignedViewController>(popover->contentViewController());
    ASSERT_TRUE(back);
    // The way back builds a new signed-in screen instead of reusing the old one, and the new one
    // must be handed the popover to be able to open the menu again.
    EXPECT_NE(back, signedScreen);
    EXPECT_EQ(back->popover(), popover);
}

}  // namespace
