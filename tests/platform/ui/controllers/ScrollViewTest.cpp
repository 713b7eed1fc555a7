#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

struct Recorder : ScrollViewDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<View> zoomable;
    bool lastDecelerate = false;
    double endScale = 0;
    void add(const std::string& s) {
        // Runs of did-scroll collapse to one entry so sequences stay readable.
        if (s == "scroll" && !calls.empty() && calls.back() == "scroll") return;
        calls.push_back(s);
    }
    void scrollViewDidScroll(ScrollView&) override { add("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { add("will drag"); }
    void scrollViewWillEndDragging(ScrollView&, Point, Point*) override { add("will end drag"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        lastDecelerate = decelerate;
        add(decelerate ? "end drag decelerating" : "end drag");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { add("will decelerate"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { add("end decelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("end animation"); }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomable; }
    void scrollViewDidZoom(ScrollView&) override { add("zoom"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        endScale = scale;
        add("end zoom");
    }
    long count(const std::string& s) const { return std::count(calls.begin(), calls.end(), s); }
};

}  // namespace

class ScrollViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        scroll = ScrollView::create({0, 0, 400, 300});
        scroll->setContentSize({400, 3000});
        delegate = std::make_shared<Recorder>();
        scroll->setDelegate(delegate);
        window->addSubview(scroll);
    }
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> delegate;
};

TEST_F(ScrollViewTest, AFlickDecceleratesOnTheClockWithThePlatformsDelegateOrder) {
    drag({200, 250}, {200, 50}, 5, 0.02);
    EXPECT_TRUE(scroll->isDecelerating());
    double released = scroll->contentOffset().y;
    EXPECT_NEAR(released, 200, 1) << "the content follows the finger";
    advance(10);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, released + 100) << "it kept going after the finger left";
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"will drag", "scroll", "will end drag", "end drag decelerating",
                                        "will decelerate", "scroll", "end decelerating"}));

    // A slow drag that rests before lifting does not decelerate.
    delegate->calls.clear();
    Point before = scroll->contentOffset();
    window->injectTouch(0, TouchPhase::Began, {200, 200});
    for (int i = 1; i <= 4; ++i) {
        advance(0.05);
        window->injectTouch(0, TouchPhase::Moved, {200, 200 - 10.0 * i});
    }
    advance(0.5);
    window->injectTouch(0, TouchPhase::Ended, {200, 160});
    EXPECT_EQ(delegate->calls.back(), "end drag");
    EXPECT_NEAR(scroll->contentOffset().y, before.y + 40, 1);
}

// A desktop pointer's moves may be handed over two at a time, a hair apart: the flick's speed is the
// finger's over its latest moves, not a bunched pair's tiny time step. A drag up at 200 points a second
// goes on about 100 points (the deceleration carries half a second's worth), in its own direction.
TEST_F(ScrollViewTest, BunchedMovesKeepTheFlicksSpeed) {
    window->injectTouch(0, TouchPhase::Began, {200, 280});
    for (int i = 1; i <= 10; ++i) {
        advance(0.05 - 1e-5);
        window->injectTouch(0, TouchPhase::Moved, {200, 285 - 10.0 * i});
        advance(1e-5);
        window->injectTouch(0, TouchPhase::Moved, {200, 280 - 10.0 * i});
    }
    window->injectTouch(0, TouchPhase::Ended, {200, 180});
    double released = scroll->contentOffset().y;
    EXPECT_NEAR(released, 100, 1);
    advance(10);
    double carried = scroll->contentOffset().y - released;
    EXPECT_GT(carried, 50);
    EXPECT_LT(carried, 200);
}

TEST_F(ScrollViewTest, EdgesBounceBackOrClampAndTouchStopsDeceleration) {
    // Pulled down past the top it rubber-bands, then comes back to 0.
    drag({200, 50}, {200, 250}, 5, 0.1);
    EXPECT_LT(scroll->contentOffset().y, -50);
    advance(5);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(delegate->count("end decelerating"), 1);

    scroll->setBounces(false);
    drag({200, 50}, {200, 250}, 5, 0.1);
    EXPECT_EQ(scroll->contentOffset().y, 0);

    // A finger coming down stops a deceleration where it is.
    scroll->setBounces(true);
    advance(1);
    drag({200, 280}, {200, 20}, 4, 0.01);
    advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    window->injectTouch(0, TouchPhase::Began, {200, 150});
    EXPECT_FALSE(scroll->isDecelerating());
    double stopped = scroll->contentOffset().y;
    advance(2);
    EXPECT_EQ(scroll->contentOffset().y, stopped);
    window->injectTouch(0, TouchPhase::Ended, {200, 150});
}

TEST_F(ScrollViewTest, PagingSnapsToPagesAndEndsDeceleratingOnce) {
    scroll->setContentSize({1600, 300});
    scroll->setPagingEnabled(true);
    struct Case {
        Point from, to;
        int steps;
        double stepTime;
        double page;
    } cases[] = {
        {{300, 150}, {220, 150}, 4, 0.2, 0},     // short slow drag: back to the same page
        {{350, 150}, {50, 150}, 6, 0.1, 400},    // past half a page: next page
        {{300, 150}, {250, 150}, 2, 0.01, 800},  // short fast flick: next page again
        {{50, 150}, {390, 150}, 3, 0.01, 400},   // flick back
    };
    for (const auto& c : cases) {
        delegate->calls.clear();
        drag(c.from, c.to, c.steps, c.stepTime);
        advance(3);
        EXPECT_EQ(scroll->contentOffset().x, c.page) << c.to.x;
        EXPECT_EQ(delegate->count("end decelerating"), 1) << c.to.x;
        advance(1);
    }
}

TEST_F(ScrollViewTest, AnimatedOffsetsEndWithTheScrollingAnimationCall) {
    scroll->setContentOffset({0, 500}, true);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    advance(0.1);
    double mid = scroll->contentOffset().y;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 500);
    advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 500);
    EXPECT_EQ(delegate->count("end animation"), 1);

    // With the time scale at 0 it lands on the next pass.
    ViewAnimation::setTimeScale(0);
    scroll->scrollRectToVisible({0, 2900, 10, 50}, true);
    advance(0);
    EXPECT_EQ(scroll->contentOffset().y, 2650);
    EXPECT_EQ(delegate->count("end animation"), 2);
    // Already visible: nothing moves.
    scroll->scrollRectToVisible({0, 2800, 10, 50}, true);
    advance(0);
    EXPECT_EQ(delegate->count("end animation"), 2);
    ViewAnimation::setTimeScale(1);

    // Insets widen the range.
    scroll->setContentInset({50, 0, 60, 0});
    EXPECT_EQ(scroll->minimumContentOffset().y, -50);
    EXPECT_EQ(scroll->maximumContentOffset().y, 2760);
}

TEST_F(ScrollViewTest, DirectionalLockKeepsTheDominantAxis) {
    scroll->setContentSize({2000, 3000});
    scroll->setDirectionalLockEnabled(true);
    drag({300, 250}, {100, 230}, 5, 0.1);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_GT(scroll->contentOffset().x, 100);
}

TEST_F(ScrollViewTest, PinchZoomsTheDelegatesViewWithinItsLimits) {
    auto image = View::create({0, 0, 400, 300});
    scroll->addSubview(image);
    scroll->setContentSize({400, 300});
    delegate->zoomable = image;
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(2.5);

    // Fingers 100 apart spread to 200 apart: scale 2 around their centre.
    window->injectTouch(1, TouchPhase::Began, {150, 150});
    window->injectTouch(2, TouchPhase::Began, {250, 150});
    window->injectTouch(1, TouchPhase::Moved, {100, 150});
    window->injectTouch(2, TouchPhase::Moved, {300, 150});
    EXPECT_TRUE(scroll->isZooming());
    window->injectTouch(1, TouchPhase::Ended, {100, 150});
    window->injectTouch(2, TouchPhase::Ended, {300, 150});
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.0);
    EXPECT_EQ(scroll->contentSize(), (Size{800, 600}));
    EXPECT_EQ(image->frame(), Rect(0, 0, 800, 600));
    // The content point under the fingers when the pinch began (x 175 at scale 1) is under their centre.
    EXPECT_EQ(scroll->contentOffset(), (Point{150, 150}));
    EXPECT_EQ(delegate->calls.back(), "end zoom");
    EXPECT_DOUBLE_EQ(delegate->endScale, 2.0);

    // Beyond the maximum it settles back to it; setZoomScale clamps too.
    advance(1);
    window->injectTouch(1, TouchPhase::Began, {190, 150});
    window->injectTouch(2, TouchPhase::Began, {210, 150});
    window->injectTouch(2, TouchPhase::Moved, {390, 150});
    window->injectTouch(1, TouchPhase::Ended, {190, 150});
    window->injectTouch(2, TouchPhase::Ended, {390, 150});
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.5);
    scroll->setZoomScale(0.1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}
