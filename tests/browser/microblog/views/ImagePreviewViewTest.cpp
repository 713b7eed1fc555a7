/*
 * Exercises the full-screen picture viewer: which picture it picks, how far it zooms, how it opens
 * and closes, and what saving reports. Pictures have to be put into the shared URL cache first,
 * since the viewer shows cached ones and starts no download. Animations are stepped with
 * advance(), so tests can look at the state both midway and at the end. Quit runs the callback
 * given to create(), which starts the move back, and the delegate is told once that has finished.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/microblog/views/ImagePreviewView.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

struct Closer : ZoomingScrollViewActionDelegate {
    int hidden = 0;
    void hiddenContentInZoomingScrollView(ZoomingScrollView&) override { ++hidden; }
};

// Walks the whole view tree depth first and joins the label texts, so a test can look for a
// message without knowing how deep its label sits.
void collectTexts(const platform::View& view, std::string& out) {
    for (const auto& sub : view.subviews()) {
        if (auto label = std::dynamic_pointer_cast<platform::Label>(sub)) out += label->text();
        collectTexts(*sub, out);
    }
}

class ImagePreviewViewTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        // The callback reads the viewer member when Quit is pressed, not when it is created, so
        // the member is already set by then.
        viewer = ImagePreviewView::create({}, closer, [this] {
            ++quits;
            viewer->animateImgViewToOriginalPosition();
        });
        viewer->setOrientation(4);
        window->addSubview(viewer);
    }
    void TearDown() override {
        // The viewer holds a callback that captures this fixture, so it is dropped before the rest
        // is taken down.
        viewer.reset();
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    void cache(const std::string& url, int w, int h) {
        auto cache = browser::HIURLCache::sharedHIURLCache();
        cache->storeData(platform::Image::blank(w, h)->pngData(), url);
        // Storing need not be finished when storeData returns. Without this wait the viewer could
        // miss the picture and show nothing.
        ASSERT_TRUE(runUntil([&] { return cache->isCached(url); }));
    }
    ZoomingScrollView& zoom() { return *viewer->zoomingView(); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<Closer> closer = std::make_shared<Closer>();
    std::shared_ptr<ImagePreviewView> viewer;
    int quits = 0;
};

TEST_F(ImagePreviewViewTest, ZoomLimitsAndButtonsStayWithinThem) {
    struct Case {
        int w, h;
        double scale;
        double minimum, maximum;
    };
    // In these rows the maximum equals the larger of 1124/width and 848/height: for 2000x1500 that
    // is 0.5653 over 0.562, for 1000x2000 it is 1.124 over 0.424. With scale 2 the 300x200 picture
    // counts as 600x400, giving 848/400 = 2.12, and the minimum of 0.5 brings it back to 300x200.
    const Case cases[] = {
        {2000, 1500, 1, 748.0 / 1500, 848.0 / 1500},  // 0.4987 and 0.5653
        {300, 200, 1, 1, 4.24},
        {300, 200, 2, 0.5, 848.0 / 400},
        {1000, 2000, 1, 748.0 / 2000, 1124.0 / 1000},  // a tall picture: the width sets the maximum
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // Two rows share the size 300x200, so a new address per row makes sure each one shows the
        // picture cached for it.
        const std::string url = "http://pics.test/large" + std::to_string(++n) + ".png";
        cache(url, c.w, c.h);
        viewer->displayImage(url, false, "", c.scale);
        advance(0.4);
        EXPECT_NEAR(zoom().minimumZoomScale(), c.minimum, 1e-4);
        EXPECT_NEAR(zoom().maximumZoomScale(), c.maximum, 1e-4);
        EXPECT_NEAR(viewer->fstep(), (c.maximum - c.minimum) / 5, 1e-6);
        // A step is a fifth of the range, for 300x200 at scale 1 (4.24 - 1) / 5 = 0.648. Five
        // presses reach the limit, and the other three must not go past it.
        for (int i = 0; i < 8; ++i) {
            viewer->zoomIn();
            advance(0.5);
        }
        EXPECT_NEAR(zoom().zoomScale(), c.maximum, 1e-9);
        for (int i = 0; i < 8; ++i) {
            viewer->zoomOut();
            advance(0.5);
        }
        EXPECT_NEAR(zoom().zoomScale(), c.minimum, 1e-9);
    }
}

TEST_F(ImagePreviewViewTest, ShowsOnlyCachedPicturesPreferringTheLargeOne) {
    cache("http://pics.test/middle.png", 200, 100);
    struct Case {
        const char* name;
        std::string large;
        bool flag;
        double width;  // 0: nothing shown
        bool fromMiddle;
    };
    cache("http://pics.test/big.png", 400, 300);
    // The widths 400 and 200 tell the two pictures apart. The first two rows differ only in the
    // flag, which must not matter when the large picture is cached.
    const Case cases[] = {
        {"large cached, flag set", "http://pics.test/big.png", true, 400, false},
        {"large cached", "http://pics.test/big.png", false, 400, false},
        {"only middle", "http://pics.test/absent.png", false, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->displayImage(c.large, c.flag, "http://pics.test/middle.png", 1);
        advance(0.4);
        ASSERT_TRUE(zoom().getImage());
        EXPECT_EQ(zoom().imageView()->frame().size.width, c.width);
        EXPECT_EQ(zoom().imageView()->bLoadedFromMiddle(), c.fromMiddle);
        EXPECT_FALSE(zoom().imageView()->connection());  // never downloads
    }
}

TEST_F(ImagePreviewViewTest, OpensFromTheMiddleAndNothingCachedStillQuits) {
    viewer->displayImage("http://pics.test/none.png", false, "http://pics.test/none2.png", 1);
    EXPECT_FALSE(zoom().getImage());
    EXPECT_FALSE(zoom().imageView()->connection());
    EXPECT_EQ(zoom().backgroundColor(), platform::Color::blackColor());
    advance(0.4);
    // The opening also runs to its end when there is no picture to show.
    EXPECT_TRUE(zoom().needLayout());

    cache("http://pics.test/open.png", 300, 200);
    viewer->displayImage("http://pics.test/open.png", false, "", 1);
    // needLayout stays false while the picture grows and turns true afterwards: the checks fall at
    // 0, 0.2 and 0.4 s around the 0.35 s animation.
    EXPECT_FALSE(zoom().needLayout());
    advance(0.2);  // the 0.35 s growth runs
    EXPECT_FALSE(zoom().needLayout());
    advance(0.2);
    EXPECT_TRUE(zoom().needLayout());
    // Centred in an area of 1024x748, which is 20 less than the window's height: (1024 - 300) / 2
    // = 362 and (748 - 200) / 2 = 274.
    EXPECT_EQ(zoom().imageView()->frame(), (platform::Rect{362, 274, 300, 200}));

    auto quit = std::dynamic_pointer_cast<platform::Control>(viewer->viewWithTag(ImagePreviewView::kQuitTag));
    ASSERT_TRUE(quit);
    quit->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(quits, 1);
    // The move back is still running at 0.2 s and over by 0.3 s. Only then is the delegate told,
    // the zoom view hidden and the picture dropped.
    advance(0.2);
    EXPECT_EQ(closer->hidden, 0);
    advance(0.1);
    EXPECT_EQ(closer->hidden, 1);
    EXPECT_TRUE(zoom().isHidden());
    EXPECT_FALSE(zoom().getImage());
}

TEST_F(ImagePreviewViewTest, SavingWritesToTheAlbumOrShowsTheFailure) {
    cache("http://pics.test/save.png", 300, 200);
    viewer->displayImage("http://pics.test/save.png", false, "", 1);
    advance(0.4);
    struct Case {
        platform::ALAuthorizationStatus access;
        const char* message;
        // The total in the album folder, not the number added by the row. The denied save runs
        // second and expects 1 as well: the earlier file stays and no other joins it.
        size_t files;
    };
    for (const Case& c : {Case{platform::ALAuthorizationStatusAuthorized, "截图已保存到相册", 1},
                          Case{platform::ALAuthorizationStatusDenied, "图片保存失败", 1}}) {
        platform::PhotoAlbum::setAuthorizationStatus(c.access);
        auto save =
            std::dynamic_pointer_cast<platform::Control>(viewer->viewWithTag(ImagePreviewView::kSaveTag));
        save->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        // The busy view must be up as soon as the button is pressed, before there is any result.
        EXPECT_TRUE(viewer->busyViewController()->busyView()->superview());
        // No message may show after 0.05 s. The next step brings the time to 0.11 s, and from
        // there the test waits for the result to be announced.
        advance(0.05);
        EXPECT_FALSE(browser::UIWindowMessage::currentEntry());
        advance(0.06);
        ASSERT_TRUE(runUntil([&] { return browser::UIWindowMessage::currentEntry() != nullptr; }));
        advance(0.5);
        std::string shown;
        collectTexts(*browser::UIWindowMessage::currentEntry()->messageView, shown);
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        EXPECT_FALSE(viewer->busyViewController()->busyView()->superview());
        size_t files = 0;
        for (auto& e : std::filesystem::directory_iterator(platform::PhotoAlbum::folder()))
            files += e.is_regular_file();
        EXPECT_EQ(files, c.files);
        // Clears the messages so that the next row's check for no current entry does not meet this
        // row's. The limit of ten rounds keeps a message that will not go away from hanging the
        // test.
        for (int i = 0; i < 10 && browser::UIWindowMessage::currentEntry(); ++i) {
            browser::UIWindowMessage::cancelShowMessage(browser::UIWindowMessage::currentEntry());
            advance(1);
        }
    }
}

}  // namespace
