// Pictures of views and the circular zoom between two views.
#include <cairo.h>
#include <gtest/gtest.h>

#include "browser/reader/views/RSSAnimation.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class ZoomTransitionTest : public KesuTest {};

struct Recorder : RSSAnimationDelegate {
    std::vector<std::string> calls;
    std::vector<double> discAtFinish;
    void RSSAnimationWillStart(RSSAnimation& a) override {
        calls.push_back("start " + std::to_string(a.count()));
    }
    void RSSAnimationDidFinished(RSSAnimation& a) override {
        calls.push_back("finish " + std::to_string(a.count()));
        discAtFinish.push_back(a.bkImageView()->frame().size.width);
    }
};

TEST_F(ZoomTransitionTest, PicturesAreCutToWholePixelsInCairosFormat) {
    auto view = platform::View::create({0, 0, 100.6, 40.4});
    view->setBackgroundColor(platform::Color::redColor());
    auto image = imageOfView(*view);
    EXPECT_EQ(image->pixelWidth(), 100);
    EXPECT_EQ(image->pixelHeight(), 40);
    EXPECT_EQ(cairo_image_surface_get_format(image->surface()), CAIRO_FORMAT_ARGB32);
    // The view's centre (50.3, 20.2) lands in the middle of a 20 x 20 picture: every pixel is red.
    auto centred = imageInCenter(*view, {20, 20});
    EXPECT_EQ(centred->pixelWidth(), 20);
    cairo_surface_flush(centred->surface());
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(centred->surface()));
    EXPECT_EQ(px[0], 0xffff0000u);
    // A point outside the view leaves the picture clear.
    auto outside = imageOfViewWithPostion(*view, {10, 10}, {500, 500});
    cairo_surface_flush(outside->surface());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(outside->surface()))[0], 0u);
}

TEST_F(ZoomTransitionTest, ZoomInAndOutStartAndFinishOnceAroundTwentyFrames) {
    for (bool zoomIn : {true, false}) {
        SCOPED_TRACE(zoomIn ? "in" : "out");
        auto parent = platform::View::create({0, 0, 1024, 768});
        auto front = platform::View::create({100, 100, 200, 100});
        auto back = platform::View::create({0, 0, 300, 200});
        auto top = platform::View::create({0, 0, 10, 10});
        // Zooming in starts with the back view behind the front one and another view above both.
        if (zoomIn) parent->addSubview(back);
        parent->addSubview(front);
        parent->addSubview(top);
        auto recorder = std::make_shared<Recorder>();
        std::weak_ptr<RSSAnimation> alive;
        {
            auto animation = RSSAnimation::create();
            animation->setDelegate(recorder);
            animation->startAnimation(front, back, zoomIn);
            alive = animation;
            EXPECT_EQ(animation->bkImageView()->superview().get(), zoomIn ? front.get() : back.get());
            // The disc carries the picture of the view that is coming (in) or going (out).
            const auto picture = animation->bkImageView()->image();
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->pixelWidth(), zoomIn ? 300 : 200);
        }
        // The animation keeps itself alive while it runs.
        ASSERT_FALSE(alive.expired());
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start 0"}));
        for (int i = 0; i < 10; ++i) advance(0.0101);
        auto running = alive.lock();
        ASSERT_TRUE(running);
        const double disc = running->bkImageView()->frame().size.width;
        EXPECT_GT(running->count(), 5);
        EXPECT_EQ(disc, zoomIn ? 15.0 * running->count() : 15.0 * (20 - running->count()));
        EXPECT_EQ(running->bkImageView()->center(), front->center());
        EXPECT_EQ(running->bkImageView()->layer().cornerRadius(), disc * 0.5);
        if (!zoomIn) {
            EXPECT_EQ(parent->subviews().back(), back);
        }
        running.reset();
        for (int i = 0; i < 15; ++i) advance(0.0101);
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start 0", "finish 20"}));
        EXPECT_EQ(recorder->discAtFinish[0], zoomIn ? 300 : 0);
        EXPECT_TRUE(alive.expired());
        if (zoomIn) {
            // The back view ends just above the front view, below the view that was above both.
            EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<platform::View>>{front, back, top}));
        }
    }
}

}  // namespace
