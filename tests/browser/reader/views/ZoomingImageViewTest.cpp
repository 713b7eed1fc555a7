#include <gtest/gtest.h>

#include "browser/reader/views/RSSZoomingImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

struct ClosingDelegate : RSSZoomingImageViewDelegate {
    int closes = 0;
    void singleClieckedForExitInView(RSSZoomingImageView&) override { ++closes; }
};

}  // namespace

class ZoomingImageViewTest : public KesuTest {};

TEST_F(ZoomingImageViewTest, PinchesOpenAtFixedScalesAndUserZoomsSpringBack) {
    struct Case {
        double pinch;
        double opened;
    };
    for (Case c : {Case{1.8, 1.5}, Case{0.7, 1}, Case{1, 1}}) {
        auto delegate = std::make_shared<ClosingDelegate>();
        auto view = RSSZoomingImageView::create({0, 0, 1024, 768});
        view->setZoomingViewDelegate(delegate);
        view->KSZoomingWithScale(c.pinch);
        advance(0.5);
        EXPECT_DOUBLE_EQ(view->zoomScale(), c.opened) << c.pinch;
        // Opening at 1 leaves the overlay open; only a user zoom that ends at 1 closes it.
        EXPECT_EQ(delegate->closes, 0) << c.pinch;
    }
    struct End {
        double zoomed;
        double settled;
        int closes;
    };
    for (End e : {End{2.4, 2, 0}, End{1.7, 1.7, 0}, End{0.6, 1, 1}, End{1, 1, 1}}) {
        auto delegate = std::make_shared<ClosingDelegate>();
        auto view = RSSZoomingImageView::create({0, 0, 1024, 768});
        view->setZoomingViewDelegate(delegate);
        EXPECT_DOUBLE_EQ(view->minimumZoomScale(), 0.5);
        EXPECT_DOUBLE_EQ(view->maximumZoomScale(), 2.5);
        view->setZoomScale(e.zoomed);
        view->scrollViewDidEndZooming(*view, view->imageView().get(), e.zoomed);
        advance(0.5);
        EXPECT_DOUBLE_EQ(view->zoomScale(), e.settled) << e.zoomed;
        EXPECT_EQ(delegate->closes, e.closes) << e.zoomed;
    }
}

TEST_F(ZoomingImageViewTest, ASingleTapClosesAfterFourTenths) {
    auto delegate = std::make_shared<ClosingDelegate>();
    auto view = RSSZoomingImageView::create({0, 0, 1024, 768});
    view->setZoomingViewDelegate(delegate);
    auto touch = std::make_shared<platform::Touch>();
    touch->setTapCount(2);
    view->touchesEnded({touch}, nullptr);
    touch->setTapCount(1);
    view->touchesEnded({touch}, nullptr);
    advance(0.39);
    EXPECT_EQ(delegate->closes, 0);
    advance(0.02);
    EXPECT_EQ(delegate->closes, 1);
}

TEST_F(ZoomingImageViewTest, ThePagePanIsOffExactlyWhileAnOverlayExists) {
    std::vector<bool> posted;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        KSPanGestureEnableSetterNotification, nullptr, [&](const platform::Notification& n) {
            const auto* value = n.userInfo.find("kPanGestureEnableValue");
            ASSERT_TRUE(value);
            posted.push_back(value->boolValue());
        });
    {
        auto view = RSSZoomingImageView::create({0, 0, 1024, 768});
        EXPECT_EQ(posted, std::vector<bool>{false});
    }
    EXPECT_EQ(posted, (std::vector<bool>{false, true}));
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}
