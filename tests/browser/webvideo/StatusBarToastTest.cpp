// Short messages in place of the status bar: they fall into its place over the key window and go after
// their duration; a later message outlives the earlier one's time.
#include <gtest/gtest.h>

#include "browser/webvideo/StatusBarToast.h"
#include "kit/StatusBarOverlay.h"
#include "tests/browser/tabs/BrowserFixture.h"

namespace {

class StatusBarToastTest : public BrowserFixture {};

TEST_F(StatusBarToastTest, MessageFallsInAndGoesAfterItsDuration) {
    openWindow();
    browser::StatusBarToast::showMessage("first", 3.0);
    auto overlay = kit::StatusBarOverlay::sharedInstance();
    ASSERT_TRUE(overlay->isShown());
    EXPECT_EQ(overlay->superview().get(), window.get());
    EXPECT_EQ(overlay->message(), "first");
    EXPECT_EQ(overlay->animation(), kit::StatusBarOverlayAnimation::FallDown);
    EXPECT_TRUE(overlay->messageHistory().empty());
    advance(0.5);
    EXPECT_EQ(overlay->frame(), platform::Rect(0, 0, 768, 20));

    advance(2);
    browser::StatusBarToast::showMessage("second");
    advance(1.5);  // past the first message's time: the second stays
    EXPECT_TRUE(overlay->isShown());
    EXPECT_EQ(overlay->message(), "second");
    browser::StatusBarToast::showMessage("third", 3.0);
    advance(3.1);
    EXPECT_FALSE(overlay->isShown());
    EXPECT_FALSE(overlay->superview());
}

}  // namespace
