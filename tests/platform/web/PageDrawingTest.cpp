// A page that follows its drawing reaches the view at the page's own pace: every frame an animated page
// draws shows in the view, a still page makes no new picture, a hidden page draws none until shown, and a
// picture someone keeps (a saved snapshot) is never drawn over.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "tests/platform/web/WebPageTest.h"

using namespace platform;

namespace {

// A canvas over the whole page painted anew on every animation frame, its colour the frame's number
// (red the low byte, green the next): the colour a picture shows says which frame it is.
const char* const kCountingPage =
    "<html><body style='margin:0;overflow:hidden'><canvas id=c width=640 height=480></canvas><script>"
    "var c=document.getElementById('c').getContext('2d'),n=0;"
    "function step(){n++;c.fillStyle='rgb('+(n%256)+','+(Math.floor(n/256)%256)+',0)';"
    "c.fillRect(0,0,640,480);requestAnimationFrame(step);}requestAnimationFrame(step);"
    "</script></body></html>";

class PageDrawingTest : public WebPageTest {
protected:
    void SetUp() override {
        WebPageTest::SetUp();
        WebView::setFollowsPageDrawing(true);
        makeWebView(Rect(0, 0, 320, 240));
    }
    void TearDown() override {
        WebPageTest::TearDown();
        WebView::setFollowsPageDrawing(false);
    }
    // Shows the page and waits for its first drawing.
    bool showDrawn(const std::string& html) {
        return show(html) && runUntil([&] { return web->hasPageDrawing(); }, kPageLoadSeconds);
    }
    // The view as it shows, and the colour of one of its points in bytes.
    Color shownAt(double x, double y) {
        web->layoutIfNeeded();
        auto ctx = GraphicsContext::bitmap(web->bounds().size, 1.0, true);
        web->renderInContext(*ctx);
        return ctx->takeImage()->pixelAt(static_cast<int>(x), static_cast<int>(y));
    }
    // The frame number the view shows of the counting page (0 before the canvas shows).
    int shownFrame() {
        Color c = shownAt(160, 120);
        if (c.blue() > 0.5) return 0;
        return static_cast<int>(std::lround(c.red() * 255)) +
               256 * static_cast<int>(std::lround(c.green() * 255));
    }
};

TEST_F(PageDrawingTest, AnAnimatedPageShowsInTheViewFrameByFrame) {
    ASSERT_TRUE(showDrawn(kCountingPage));
    // Every turn of the loop looks at the view; the frames it showed are counted against the span of
    // frames the page drew meanwhile.
    std::set<int> seen;
    int first = -1, last = -1;
    runUntil(
        [&] {
            int frame = shownFrame();
            if (frame > 0) {
                if (first < 0) first = frame;
                last = std::max(last, frame);
                seen.insert(frame);
            }
            return seen.size() >= 90;
        },
        20);
    ASSERT_GT(last, first) << "the view showed no frame after the first";
    int drawn = last - first + 1;
    EXPECT_GE(static_cast<int>(seen.size()) * 2, drawn)
        << "the view showed " << seen.size() << " of the " << drawn << " frames the page drew";
}

TEST_F(PageDrawingTest, AStillPageMakesNoNewPicture) {
    ASSERT_TRUE(showDrawn("<html><body style='margin:0;background:#0a0'><p>still</p></body></html>"));
    // Once loaded the page settles (fonts, layout); from then on nothing is drawn.
    std::shared_ptr<Image> kept;
    auto settled = [&] {
        kept = web->pageDrawing();
        return !runUntil([&] { return web->pageDrawing() != kept; }, 0.5);
    };
    ASSERT_TRUE(runUntil(settled, kPageLoadSeconds));
    EXPECT_FALSE(runUntil([&] { return web->pageDrawing() != kept; }, 1.5));
    EXPECT_GT(shownAt(300, 200).green(), 0.6);

    // A view made larger draws its page whole at the new size.
    web->setFrame(Rect(0, 0, 480, 360));
    web->layoutIfNeeded();
    ASSERT_TRUE(runUntil([&] { return web->pageDrawing() && web->pageDrawing()->pixelWidth() == 480; }, 10));
    EXPECT_TRUE(runUntil([&] { return shownAt(470, 350).green() > 0.6; }, 10));
}

TEST_F(PageDrawingTest, AHiddenPageDrawsNothingUntilShownAgain) {
    ASSERT_TRUE(showDrawn(kCountingPage));
    ASSERT_TRUE(runUntil([&] { return shownFrame() > 0; }, 10));
    web->setPageShown(false);
    std::shared_ptr<Image> kept = web->pageDrawing();
    int hiddenFrame = shownFrame();
    EXPECT_FALSE(runUntil([&] { return web->pageDrawing() != kept; }, 1.0));
    EXPECT_EQ(shownFrame(), hiddenFrame);

    web->setPageShown(true);
    EXPECT_TRUE(runUntil([&] { return shownFrame() > hiddenFrame + 10; }, 10));
}

TEST_F(PageDrawingTest, AKeptPictureIsNeverDrawnOver) {
    ASSERT_TRUE(showDrawn(kCountingPage));
    ASSERT_TRUE(runUntil([&] { return shownFrame() > 0; }, 10));
    // The view's own picture kept by its taker, and a snapshot asked for.
    std::shared_ptr<Image> kept = web->pageDrawing();
    std::shared_ptr<Image> snapshot = web->pageSnapshot();
    ASSERT_TRUE(kept);
    ASSERT_TRUE(snapshot);
    Color keptColour = kept->pixelAt(160, 120), snapshotColour = snapshot->pixelAt(160, 120);
    int now = shownFrame();
    ASSERT_TRUE(runUntil([&] { return shownFrame() > now + 10; }, 10));
    EXPECT_EQ(kept->pixelAt(160, 120), keptColour);
    EXPECT_EQ(snapshot->pixelAt(160, 120), snapshotColour);
}

}  // namespace
