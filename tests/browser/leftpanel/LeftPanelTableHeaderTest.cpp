// The pull-to-sync header: the release distance, a loading delegate, the syncing inset and the close after
// the owner's end report.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/leftpanel/LeftPanelTableHeaderView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Tests the pull-to-sync header on a scroll view, with a small owner in place of a bookmark list.
// A pull is a negative content offset: the tests set the offset and call the header's scroll
// handlers themselves. On release the header asks its owner whether it is loading and, if the pull
// was long enough, tells it to sync and enters kSyncing with a top inset that keeps it in view.
// The owner's later end report brings it back to kNormal after a delay. The owner's answers are
// plain fields that a test sets beforehand.
class Owner : public LeftPanelTableHeaderDelegate {
public:
    void tableHeaderDidTriggerRefresh(LeftPanelTableHeaderView&) override { ++triggers; }
    bool tableHeaderDataSourceIsLoading(LeftPanelTableHeaderView&) override { return loading; }
    std::optional<platform::Date> tableHeaderDataSourceLastUpdated(LeftPanelTableHeaderView&) override {
        return lastUpdated;
    }
    int triggers = 0;
    bool loading = false;
    // Empty stands for no known sync, in which case the header's last-sync line stays blank.
    std::optional<platform::Date> lastUpdated;
};

class LeftPanelTableHeaderTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::ViewAnimation::setTimeScale(0);
        scroll = platform::ScrollView::create({0, 0, 300, 400});
        // The header's lower edge meets the top of the content at 0, so it lies out of sight until
        // the content is pulled down.
        header = LeftPanelTableHeaderView::create({0, -400, 300, 400});
        scroll->addSubview(header);
        owner = std::make_shared<Owner>();
        // The fixture keeps the owner in a member, so it lives as long as the tests need it
        // whether or not the header holds it strongly.
        header->setDelegate(owner);
    }
    void release(double pulled) {
        // A pull of 65 points is a content offset of -65.
        scroll->setContentOffset({0, -pulled});
        header->refreshScrollViewDidEndDragging(*scroll);
    }
    std::shared_ptr<platform::ScrollView> scroll;
    std::shared_ptr<LeftPanelTableHeaderView> header;
    std::shared_ptr<Owner> owner;
};

TEST_F(LeftPanelTableHeaderTest, TheArrowIsDrawnAtTheScreensScale) {
    auto screen = platform::Screen::mainScreen();
    ASSERT_TRUE(screen);
    const double before = screen->scale();
    // The header takes the scale while it is being created, so the screen, which other tests
    // share, gets its old scale back right after that.
    screen->setScale(2);
    auto sharp = LeftPanelTableHeaderView::create({0, -400, 300, 400});
    screen->setScale(before);
    EXPECT_EQ(sharp->arrowImage()->contentsScale(), 2);
    EXPECT_EQ(sharp->arrowImage()->frame(), (platform::Rect{15, 335, 30, 55}));
}

TEST_F(LeftPanelTableHeaderTest, ReleasingFarEnoughStartsOneSync) {
    // The release distance is 65 points: 64 does nothing, 65 starts a sync, and 65 while the owner
    // is already loading does nothing.
    struct Case {
        double pulled;
        bool loading;
        bool syncs;
    } cases[] = {{64, false, false}, {65, true, false}, {65, false, true}, {120, false, true}};
    for (const auto& c : cases) {
        // All cases use one header, and a case that syncs leaves it in kSyncing, so the state and
        // the trigger count start afresh here.
        header->setState(LeftPanelTableHeaderView::kNormal);
        owner->triggers = 0;
        owner->loading = c.loading;
        release(c.pulled);
        EXPECT_EQ(owner->triggers, c.syncs ? 1 : 0) << c.pulled << " loading " << c.loading;
        EXPECT_EQ(header->state(),
                  c.syncs ? LeftPanelTableHeaderView::kSyncing : LeftPanelTableHeaderView::kNormal)
            << c.pulled;
        if (c.syncs) {
            // The inset of 60 points holds the header open under the finger-free list while the
            // sync runs.
            EXPECT_EQ(scroll->contentInset().top, 60);
            EXPECT_TRUE(header->activityView()->isAnimating());
        }
    }
}

TEST_F(LeftPanelTableHeaderTest, TheArrowTurnsOverAFifthOfASecondBetweenPullAndRelease) {
    // Gives null when the arrow has no animation under this key, which is how a step without a
    // turn is recognised.
    auto turn = [&]() -> std::shared_ptr<platform::BasicAnimation> {
        return std::dynamic_pointer_cast<platform::BasicAnimation>(
            header->arrowImage()->animationForKey("transform"));
    };
    const auto upsideDown = platform::Transform3D::rotation(M_PI, 0, 0, 1);
    // The order of the steps matters, since each starts in the state the one before left. kNormal
    // turns the arrow when it follows kReleaseToSync, but not when it follows kSyncing.
    struct Step {
        LeftPanelTableHeaderView::State to;
        bool turns;
        platform::Transform3D end;
    } steps[] = {
        {LeftPanelTableHeaderView::kReleaseToSync, true, upsideDown},
        {LeftPanelTableHeaderView::kNormal, true, platform::Transform3D::identity()},
        {LeftPanelTableHeaderView::kSyncing, false, platform::Transform3D::identity()},
        // Back from syncing the arrow is simply shown upright again.
        {LeftPanelTableHeaderView::kNormal, false, platform::Transform3D::identity()},
    };
    for (const auto& step : steps) {
        // Removes the previous step's animation, so that turn() can find nothing but what this
        // change of state adds.
        header->arrowImage()->removeAllAnimations();
        header->setState(step.to);
        EXPECT_TRUE(header->arrowImage()->transform() == step.end) << step.to;
        ASSERT_EQ(turn() != nullptr, step.turns) << step.to;
        if (!step.turns) continue;
        EXPECT_DOUBLE_EQ(turn()->duration(), 0.18);
        ASSERT_TRUE(turn()->toValue);
        EXPECT_TRUE(std::get<platform::Transform3D>(*turn()->toValue) == step.end) << step.to;
    }
}

TEST_F(LeftPanelTableHeaderTest, WhileSyncingTheTopInsetFollowsThePullWithinZeroToSixty) {
    // 70 points is past the release distance of 65, so the header is syncing before the offsets
    // are tried.
    release(70);
    ASSERT_EQ(header->state(), LeftPanelTableHeaderView::kSyncing);
    // The inset is the pull, -y, held between 0 and 60: -100 gives 60, -30 gives 30 and 20 gives
    // 0. The last pair shows that the inset opens again after it was closed.
    for (auto [y, top] : std::vector<std::pair<double, double>>{{-100, 60}, {-30, 30}, {20, 0}, {-60, 60}}) {
        scroll->setContentOffset({0, y});
        header->refreshScrollViewDidScroll(*scroll);
        EXPECT_EQ(scroll->contentInset().top, top) << y;
    }
}

TEST_F(LeftPanelTableHeaderTest, TheResultStaysUntilTheOwnersDelayThenTheHeaderCloses) {
    release(70);
    header->setStatusText("done");
    header->activityViewAnimatingState(false);
    header->refreshScrollViewDataSourceDidFinishedLoading(*scroll, 3.0);
    // The header closes a little later than the 3.0 seconds the owner asked for: at 3.35 it still
    // shows the result, and at 3.45 it is closed.
    advance(3.35);
    EXPECT_EQ(header->state(), LeftPanelTableHeaderView::kSyncing);
    EXPECT_EQ(header->statusLabel()->text(), "done");
    advance(0.1);
    EXPECT_EQ(header->state(), LeftPanelTableHeaderView::kNormal);
    EXPECT_EQ(scroll->contentInset().top, 0);
}

TEST_F(LeftPanelTableHeaderTest, TheLastSyncLineNeedsAnAnswer) {
    // The owner has no date yet, so the line stays empty.
    header->refreshLastUpdatedDate();
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "");
    owner->lastUpdated = platform::Date(1700000000);
    header->refreshLastUpdatedDate();
    std::string line = header->lastUpdatedLabel()->text();
    // The date is 14 November 2023 in UTC but already the 15th in zones further east, so the day
    // is matched by its first digit alone.
    EXPECT_NE(line.find("2023-11-1"), std::string::npos) << line;
    // The line shown is also written to the user defaults, with the same text.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()
                  ->objectForKey(LeftPanelTableView_LastRefresh)
                  .stringValue(),
              line);
}

}  // namespace
