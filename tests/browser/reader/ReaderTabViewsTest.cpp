// The views of a reader tab: the magazine container (layout, drags, turns), the tool bars (slots, badge,
// touches that pass through), the tab view (indicator, flip), the title bar and its my-subscription popover.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/reader/ArticleGroup.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/views/RSSItemImageView.h"
#include "browser/reader/views/RSSMySubscriptionViewController.h"
#include "browser/reader/views/RSSPageControl.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/RSSThumbnailBottomBarView.h"
#include "browser/reader/views/RSSThumbnailTitleView.h"
#include "browser/reader/views/ReaderControllerView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/reader/views/ThumbnailContainerView.h"
#include "browser/shell/utilities/LoadingIndicator.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

// Lets a whole frame be compared in one check. A bare {x, y, w, h} cannot stand inside EXPECT_EQ,
// because the preprocessor splits macro arguments at commas within braces; a function call keeps
// them together.
platform::Rect rect(double x, double y, double w, double h) { return {x, y, w, h}; }

// Groups in a row that answer each other as neighbours.
struct GroupChain : RSSThumbnailContainerViewDataSource, RSSThumbnailContainerViewDelegate {
    // A group's place in this vector equals the first number of its indexPath. The neighbour
    // lookups below rest on that, so groups must not be reordered or removed without renumbering
    // them.
    std::vector<std::shared_ptr<ArticleGroup>> groups;
    // Counts finished turn animations. A page that snaps back to where it was counts too, not only
    // one that moves to another group.
    int ends = 0;
    explicit GroupChain(int count) {
        for (int g = 0; g < count; ++g) {
            auto group = ArticleGroup::initWithArticles(newsItems(3, 1000 - 10 * g),
                                                        "Group " + std::to_string(g), {g, 0});
            groups.push_back(group);
        }
    }
    // Null marks the end of the row. Asking for the group before group 0 arrives here as -1, and
    // with three groups the one after group 2 arrives as 3; both give null instead of reading
    // outside the vector.
    std::shared_ptr<ArticleGroup> at(int i) {
        return i >= 0 && i < static_cast<int>(groups.size()) ? groups[i] : nullptr;
    }
    std::shared_ptr<ArticleGroup> rssThumbnailContainerViewPreviousGroupOfGroup(
        ThumbnailContainerView&, const ArticleGroup& g) override {
        return at(g.indexPath[0] - 1);
    }
    std::shared_ptr<ArticleGroup> rssThumbnailContainerViewNextGroupOfGroup(ThumbnailContainerView&,
                                                                            const ArticleGroup& g) override {
        return at(g.indexPath[0] + 1);
    }
    void animationDidEnd(ThumbnailContainerView&) override { ++ends; }
    void rssThumbnailContainerViewDidSelectCell(ThumbnailContainerView&, ThumbnailPageCell&) override {}
};

class ReaderTabViewsTest : public ReaderControllerFixture {
protected:
    // Puts a container in the window and lays it out at once, since its parts have zero frames
    // until then. The callers pass the same object as chain and owner: the reference picks the
    // starting group, and the shared pointer goes in as data source and delegate.
    std::shared_ptr<ThumbnailContainerView> container(GroupChain& chain, int current,
                                                      std::shared_ptr<GroupChain> owner) {
        auto view = ThumbnailContainerView::initWithArticleGroup(chain.groups[current]);
        view->setDataSource(owner);
        view->setDelegate(owner);
        view->setFrame({0, 0, 1024, 704});
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
};

TEST_F(ReaderTabViewsTest, ContainerLayoutAt1024By704) {
    auto chain = std::make_shared<GroupChain>(2);
    {
        // Before any layout every part has a zero frame; the container keeps no article list of its own.
        auto fresh = ThumbnailContainerView::initWithArticleGroup(chain->groups[0]);
        EXPECT_EQ(fresh->transitionView()->frame(), rect(0, 0, 0, 0));
        EXPECT_EQ(fresh->transitionView()->rssThumbnailPageView()->frame(), rect(0, 0, 0, 0));
        EXPECT_TRUE(fresh->currentArticles().empty());
        EXPECT_FALSE(fresh->pageSetView());
        auto control = RSSPageControl::create();
        fresh->setPageSetView(control);
        EXPECT_EQ(fresh->pageSetView(), control);
    }
    {
        // A snapshot of a faded view is drawn fully opaque and leaves the view's alpha as it was.
        auto faded = platform::View::create({0, 0, 6, 4});
        faded->setBackgroundColor(platform::Color::rgba(0, 1, 0));
        faded->setAlpha(0.3);
        auto picture = imageByRenderingView(*faded);
        ASSERT_TRUE(picture);
        // The middle pixel of the 6 by 4 view stands for the whole picture. If the view's own
        // alpha had gone into the snapshot, this would read about 0.3.
        EXPECT_GT(picture->pixelAt(3, 2).alpha(), 0.9);
        EXPECT_DOUBLE_EQ(faded->alpha(), 0.3);
    }
    auto view = container(*chain, 0, chain);
    // The three bands fill the height with no gap: title 0 to 70, page 70 to 657, bottom bar 657
    // to 704, that is 70 + 587 + 47 = 704. The page control is centred in the bar, (1024 - 584) /
    // 2 = 220.
    EXPECT_EQ(view->titleView()->frame(), rect(0, 0, 1024, 70));
    EXPECT_EQ(view->bottomBar()->frame(), rect(0, 657, 1024, 47));
    EXPECT_EQ(view->pageControl()->frame(), rect(220, 0, 584, 47));
    EXPECT_EQ(view->pageControl()->rssPageTableViewWidth(), 974);
    EXPECT_EQ(view->transitionView()->frame(), rect(0, 70, 1024, 587));
    view->transitionView()->layoutIfNeeded();
    EXPECT_EQ(view->transitionView()->rssThumbnailPageView()->frame(), rect(0, 0, 1024, 587));
    EXPECT_TRUE(view->transitionView()->clipsToBounds());
}

// Each case gets a new chain and container, applies its drags, checks where the pages lie under
// the finger, then releases and checks the settled state. The settled checks are the same for all
// cases: no neighbour left, offset back to 0, and a title that matches the group shown.
TEST_F(ReaderTabViewsTest, DragsTurnSnapBackOrHold) {
    struct Case {
        std::string name;
        int start;                  // the group shown
        std::vector<double> drags;  // offsets in turn
        bool release;
        // After the drags (before release):
        double currentX;
        // The expected x of each neighbour page; an empty value means that the neighbour must not
        // exist at all. A neighbour lies one page width away from the current page: an offset of
        // 300 puts the current page at -300 and the right one at -300 + 1024 = 724.
        std::optional<double> rightX, leftX;
        // After release and 0.2 s:
        int shownAfter;
        // Calls of animationDidEnd. It is 1 for a snap back as well as for a turn, and 0 for the
        // cases that never release.
        int ends;
    };
    // Offsets are absolute, not added up: after 100 and then -50 the current page is at 50, where
    // a sum would put it at -50. That case also shows the right neighbour being dropped when the
    // left one comes in. The threshold lies a little beyond the exact half of 512, since 512.5
    // still snaps back.
    const Case cases[] = {
        {"300 snaps back", 0, {300}, true, -300, 724, std::nullopt, 0, 1},
        {"600 turns", 0, {600}, true, -600, 424, std::nullopt, 1, 1},
        {"-600 turns back", 1, {-600}, true, 600, std::nullopt, -424, 0, 1},
        {"the last page holds at 0", 2, {200}, false, 0, std::nullopt, std::nullopt, 2, 0},
        {"the first page holds at 0", 0, {-200}, false, 0, std::nullopt, std::nullopt, 0, 0},
        {"a reversal swaps sides", 1, {100, -50}, true, 50, std::nullopt, 50 - 1024, 1, 1},
        {"half a page and a point is not past half", 0, {512.5}, true, -512.5, 511.5, std::nullopt, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chain = std::make_shared<GroupChain>(3);
        auto view = container(*chain, c.start, chain);
        // The offsets go in one after another with no time passing between them, so a case with
        // two drags tests the change of direction itself and not an animation.
        for (double x : c.drags) view->setContentOffset({x, 0});
        EXPECT_EQ(view->transitionView()->frame().origin.x, c.currentX);
        EXPECT_EQ(view->rightTransitionView() != nullptr, c.rightX.has_value());
        if (c.rightX) {
            EXPECT_EQ(view->rightTransitionView()->frame().origin.x, *c.rightX);
        }
        EXPECT_EQ(view->leftTransitionView() != nullptr, c.leftX.has_value());
        if (c.leftX) {
            EXPECT_EQ(view->leftTransitionView()->frame().origin.x, *c.leftX);
        }
        // The page that came in lies under the bottom bar.
        EXPECT_EQ(view->subviews().back(), view->bottomBar());
        // Cases without a release rely on the drag having been held at 0 already, so the settled
        // checks below hold for them too.
        if (c.release) view->reposition();
        // The turn takes 0.2 s; the extra hundredth makes sure that its end has been handled
        // before the checks.
        advance(0.21);
        EXPECT_EQ(view->articleGroup(), chain->groups[c.shownAfter]);
        EXPECT_EQ(chain->ends, c.ends);
        EXPECT_FALSE(view->leftTransitionView());
        EXPECT_FALSE(view->rightTransitionView());
        EXPECT_EQ(view->transitionView()->frame().origin.x, 0);
        EXPECT_EQ(view->contentOffset().x, 0);
        EXPECT_EQ(view->titleView()->channelTitle(), "Group " + std::to_string(c.shownAfter));
        EXPECT_FALSE(view->isAnimating());
        // The window outlives the loop, so without this the containers of earlier cases would pile
        // up in it.
        view->removeFromSuperview();
    }
}

TEST_F(ReaderTabViewsTest, JumpingToAGroupBringsItInFromTheChosenSide) {
    auto chain = std::make_shared<GroupChain>(4);
    auto view = container(*chain, 1, chain);
    // While a turn is marked running, a release and a turn are ignored.
    view->setContentOffset({600, 0});
    // The flag is set by hand to stand for a running turn. The drag offset of 600 survives the
    // ignored calls, so once the flag is cleared the same release turns from group 1 to group 2.
    view->setAnimating(true);
    view->reposition();
    view->animateToLeft();
    advance(0.21);
    EXPECT_EQ(view->articleGroup(), chain->groups[1]);
    EXPECT_EQ(chain->ends, 0);
    view->setAnimating(false);
    view->reposition();
    advance(0.21);
    EXPECT_EQ(view->articleGroup(), chain->groups[2]);
    EXPECT_EQ(chain->ends, 1);
    chain->ends = 0;
    // The second argument picks the side the page comes in from. This test passes false when going
    // to an earlier group and true when going to a later one.
    view->animateToGroup(chain->groups[1], false);
    advance(0.21);
    ASSERT_EQ(view->articleGroup(), chain->groups[1]);
    chain->ends = 0;
    // Group 3 is not a neighbour of group 1, so a jump goes straight to the group it is given and
    // does not step through group 2. The turn reports a single end.
    view->animateToGroup(chain->groups[3], true);
    EXPECT_TRUE(view->isAnimating());
    view->reposition();  // ignored while the turn runs
    advance(0.21);
    EXPECT_EQ(view->articleGroup(), chain->groups[3]);
    EXPECT_EQ(chain->ends, 1);
    view->animateToGroup(chain->groups[0], false);
    advance(0.21);
    EXPECT_EQ(view->articleGroup(), chain->groups[0]);
    // The count was not reset after the jump to group 3, so 2 is one end for that jump and one for
    // this.
    EXPECT_EQ(chain->ends, 2);

    // A jump while a drag holds a neighbour takes that neighbour off the screen: left in the view tree
    // behind the new page, it and its pictures would stay for the rest of the tab.
    view->setContentOffset({300, 0});
    // A weak pointer watches the page without keeping it alive. A shared pointer held here would
    // itself stop the page from going away, and the final check could not pass.
    std::weak_ptr<browser::RSSThumbnailContainerTransitionView> held = view->rightTransitionView();
    ASSERT_TRUE(held.lock());
    view->animateToGroup(chain->groups[2], true);
    advance(0.21);
    EXPECT_EQ(view->articleGroup(), chain->groups[2]);
    EXPECT_TRUE(held.expired()) << "the held neighbour is still in the view tree";
}

TEST_F(ReaderTabViewsTest, PageBarSlotsSpinnerAndBadge) {
    auto bar = RSSPageToolBarView::initWithFrameTitle({0, 0, 768, 47}, "News");
    bar->layoutSubviews();
    // The slots are 60 wide with gaps of 15: 15, then 15 + 60 + 15 = 90. The right group repeats
    // the step with its own origin, 0 and 75, and its width of 150 ends at the bar's edge, 618 +
    // 150 = 768.
    EXPECT_EQ(bar->backButton()->frame(), rect(15, 0, 60, 47));
    EXPECT_EQ(bar->rssCatalogButton()->frame(), rect(90, 0, 60, 47));
    EXPECT_EQ(bar->rightView()->frame(), rect(618, 0, 150, 47));
    EXPECT_EQ(bar->refreshButton()->frame(), rect(0, 0, 60, 47));
    EXPECT_EQ(bar->fullButton()->frame(), rect(75, 0, 60, 47));
    EXPECT_FALSE(bar->updateMessageCountView()) << "only the my-microblog bar has a badge";
    // A bar without a badge must accept a count as well; there is nothing to update and the call
    // has to return quietly.
    bar->updateMessageCount(platform::Value(5));
    bar->startRefreshAnimation();
    EXPECT_TRUE(bar->refreshButton()->isHidden());
    EXPECT_TRUE(bar->activityIndicatorView()->isAnimating());
    bar->stopRefreshAnimation();
    EXPECT_FALSE(bar->refreshButton()->isHidden());

    // Only the title differs from the first bar, so it is the title that decides whether a badge
    // is made. A change to this text takes the badge away.
    auto mine = RSSPageToolBarView::initWithFrameTitle({0, 0, 768, 47}, "我的微博");
    auto badge = mine->updateMessageCountView();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->superview(), mine->refreshButton());
    struct Case {
        platform::Value count;
        bool hidden;
        std::string text;
        double width;
        bool plus;
    };
    // Counts from 1 to 49 are shown as they are. From 50 up the badge stays at "50", shows the
    // plus and widens from 27 to 36. A negative count is shown like a large one. Zero hides the
    // badge, and so does a count that arrives as a string, even one made of digits.
    const Case cases[] = {
        {platform::Value(49), false, "49", 27, false}, {platform::Value(50), false, "50", 36, true},
        {platform::Value(51), false, "50", 36, true},  {platform::Value(-3), false, "50", 36, true},
        {platform::Value(1), false, "1", 27, false},   {platform::Value(0), true, "", 0, false},
        {platform::Value("4021"), true, "", 0, false}};
    for (const Case& c : cases) {
        // Starts each case from a count of 7, so that what is checked must come from the
        // notification and cannot be left over from the case before.
        mine->updateMessageCountInternal(7);
        // Through the notification, as the controller and the start view post it.
        UpdateMessageCount::saveCurrentMessageCount(0);
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            UpdateMessageCountNotification, std::make_shared<platform::Value>(c.count));
        EXPECT_EQ(badge->isHidden(), c.hidden) << c.count.stringValue();
        // The text and width of a hidden badge are not part of the contract; the empty text and 0
        // in the table are fillers.
        if (c.hidden) continue;
        EXPECT_EQ(badge->updateMessageLabel()->text(), c.text);
        EXPECT_EQ(badge->frame().size.width, c.width);
        EXPECT_EQ(badge->updateMessageLabel()->frame().origin.x, 2);
        EXPECT_EQ(!badge->plusLabel()->isHidden(), c.plus);
    }
}

TEST_F(ReaderTabViewsTest, DetailBarsLetTouchesThatMissTheirButtonsThrough) {
    auto page = platform::View::create({0, 0, 768, 1004});
    window->addSubview(page);
    auto bar = ReaderDetailToolBarView::create({0, 957, 768, 47});
    window->addSubview(bar);
    bar->layoutSubviews();
    // The right group with the comment buttons left out: share at 15, full screen at 90.
    bar->setIsShowCommentButton(true);
    // The flag set just before reads the other way round from its name: true leaves the comment
    // button out, and false, further down, takes it back in.
    bar->setIsCommentShareButton(true);
    bar->layoutSubviews();
    // The group is as wide as its content: full screen starts at 90, is 60 wide and has 15 after
    // it, which makes 165. The hit points below are therefore 603 plus the button's x plus 10, so
    // each falls inside its button.
    EXPECT_EQ(bar->rightView()->frame(), rect(768 - 165, 0, 165, 47));
    EXPECT_EQ(bar->shareButton()->frame().origin.x, 15);
    // Asks the window and not the bar, so a touch the bar declines can be seen landing on the page
    // below. All points use y = 980, which is inside the bar's 957 to 1004.
    auto hit = [&](double x, double y) { return window->hitTest({x, y}, nullptr); };
    EXPECT_EQ(hit(400, 980), page) << "the empty middle";
    EXPECT_EQ(hit(30, 980), bar->backButton());
    EXPECT_EQ(hit(603 + 15 + 10, 980), bar->shareButton());
    EXPECT_EQ(hit(603 + 90 + 10, 980), bar->fullButton());
    bar->fullButton()->setHidden(true);
    // Hiding the full screen button may leave a visible download button at the same place, so the
    // expected target depends on that button's state.
    EXPECT_EQ(hit(603 + 90 + 10, 980), bar->downloadButton()->isHidden() ? page : bar->downloadButton())
        << "a hidden button's place";

    // Taken back in, the comment button has its picture's width again and the share button moves past it.
    bar->fullButton()->setHidden(false);
    bar->setIsShowCommentButton(false);
    bar->setIsCommentShareButton(false);
    bar->layoutSubviews();
    const double commentWidth = bar->commentButton()->currentImage()->size().width;
    // A picture that failed to load would have width 0, and the two checks below would then pass
    // for a button nobody can see.
    ASSERT_GT(commentWidth, 0);
    EXPECT_EQ(bar->commentButton()->frame(), rect(75, 0, commentWidth, 47));
    EXPECT_EQ(bar->shareButton()->frame().origin.x, 75 + commentWidth + 15);

    auto pictures = RSSDetailImageNaviToolBar::create({0, 957, 768, 47});
    window->addSubview(pictures);
    pictures->layoutSubviews();
    EXPECT_EQ(pictures->backButton()->frame(), rect(15, -1, 60, 50));
    EXPECT_EQ(pictures->downloadButton()->frame(), rect(693, -1, 60, 50));
    // The picture bar now lies over the first bar at the same place, so this touch has to fall
    // through both of them to reach the page.
    EXPECT_EQ(hit(400, 980), page);
    EXPECT_EQ(hit(700, 980), pictures->downloadButton());
}

TEST_F(ReaderTabViewsTest, TabViewIndicatorBarsAndFlip) {
    auto view = ReaderControllerView::create({0, 0, 768, 1004});
    EXPECT_FALSE(view->shouldShowToolbar());
    EXPECT_TRUE(view->shouldShowTabbar());
    EXPECT_FALSE(view->shouldEnablePathShow());
    EXPECT_FALSE(view->shouldShowPathMenu());
    // Hiding before anything was shown must not create an indicator as a side effect.
    view->hideLoadingIndicator();
    EXPECT_FALSE(view->loadingIndicator());
    view->showLoadingIndicator(1);
    view->layoutSubviews();
    // The argument picks the size and layout centres the result: (768 - 336) / 2 = 216, and (1004
    // - 389) / 2 = 307.5, cut to 307. The small one lands on whole points, (768 - 138) / 2 = 315
    // and (1004 - 138) / 2 = 433.
    EXPECT_EQ(view->loadingIndicator()->frame(), rect(216, 307, 336, 389));
    view->showLoadingIndicator(0);
    view->layoutSubviews();
    EXPECT_EQ(view->loadingIndicator()->frame(), rect(315, 433, 138, 138));

    struct Recorder : RSSControllerViewDelegate {
        std::vector<float> ends;
        // Keeps the progress at the moment of the end, which tells a flip that was completed (1)
        // from one that went back (0), as well as how often the end was reported.
        void animationDidEnd(ReaderControllerView& v) override { ends.push_back(v.progress()); }
    };
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    auto page = platform::Image::blank(768, 1004);
    struct Shade {
        int direction;
        float p;
        double left, right;
    };
    // The expected values fit 0.7 * |cos(pi * p)|, on one side for the first half of the flip and
    // on the other for the second, with none at the middle. At p = 0.25 the sine and cosine are
    // equal, so the table's 0.7 * sin gives the same 0.495. Direction 1 swaps the sides.
    for (const Shade& s :
         {Shade{0, 0.5f, 0, 0}, Shade{0, 0.0f, 0, 0.7}, Shade{0, 1.0f, 0.7, 0},
          Shade{0, 0.25f, 0, 0.7 * std::sin(M_PI * 0.25)}, Shade{1, 0.0f, 0.7, 0}, Shade{1, 1.0f, 0, 0.7}}) {
        view->prepareFlip(page, page, s.direction);
        // In direction 0 the angle runs from -pi up to 0; direction 1 starts at 0.
        EXPECT_FLOAT_EQ(view->currentAngle(), s.direction == 0 ? -3.1415927f : 0.0f);
        view->setFlipProgress(s.p);
        EXPECT_NEAR(view->leftMaskLayer()->opacity(), s.left, 1e-6) << s.direction << " " << s.p;
        EXPECT_NEAR(view->rightMaskLayer()->opacity(), s.right, 1e-6) << s.direction << " " << s.p;
        EXPECT_FALSE(view->flipAnimationLayer()->transform().isAffine()) << "the leaf turns in perspective";
        view->cleanupFlip();
    }
    // Which snapshot each static half and each face of the leaf shows, and where the leaf starts.
    auto current = platform::Image::blank(768, 1004), next = platform::Image::blank(768, 1004);
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        view->prepareFlip(current, next, direction);
        const auto& layers = view->layer().sublayers();
        // Needed before the index below: size() is unsigned, so with fewer than two layers size()
        // - 2 would wrap round to a huge number.
        ASSERT_GE(layers.size(), 2u);
        const auto& background = layers[layers.size() - 2];
        EXPECT_EQ(background->zPosition(), -300000);
        ASSERT_EQ(background->sublayers().size(), 2u);
        // Each snapshot is used twice, once on a static half and once on a face of the leaf, in
        // opposite order. In direction 0 the halves hold current and next while the faces hold
        // next and current; direction 1 reverses both pairs.
        EXPECT_EQ(background->sublayers()[0]->contents(), direction == 1 ? next : current);
        EXPECT_EQ(background->sublayers()[1]->contents(), direction == 1 ? current : next);
        const auto& leaf = view->flipAnimationLayer();
        EXPECT_EQ(layers.back(), leaf);
        ASSERT_EQ(leaf->sublayers().size(), 2u);
        EXPECT_EQ(leaf->sublayers()[0]->contents(), direction == 1 ? current : next);
        EXPECT_EQ(leaf->sublayers()[1]->contents(), direction == 1 ? next : current);
        // The leaf is turned by 10/11 of the flip angle. For a start at -pi that is about -2.856
        // radians, or -163.6 degrees, so it never lies quite flat at that end. The perspective
        // term is set after the rotation.
        auto start = platform::Transform3D::rotation(direction == 1 ? 0.0 : -10.0 * 3.1415927f / 11.0, 0, 1, 0);
        start.setM34(0.0004);
        EXPECT_EQ(leaf->transform(), start);
        view->cleanupFlip();
    }

    recorder->ends.clear();
    view->prepareFlip(page, page, 0);
    view->setFlipProgress(0.4f);
    EXPECT_FALSE(view->flipAnimationLayer()->animationForKey("transform")) << "following the finger: at once";
    view->setFlipProgress(1.0f, true);
    // The finish turns the leaf and changes the shading over 0.3 s.
    auto turn = view->flipAnimationLayer()->animationForKey("transform");
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->duration(), 0.3);
    ASSERT_TRUE(view->leftMaskLayer()->animationForKey("opacity"));
    EXPECT_EQ(view->leftMaskLayer()->animationForKey("opacity")->duration(), 0.3);
    view->setFlipProgress(0.3f);  // ignored while finishing
    EXPECT_FLOAT_EQ(view->progress(), 1.0f);
    EXPECT_FLOAT_EQ(view->currentAngle(), 0.0f);
    // The two steps, 0.29 and 0.02, fall on either side of the 0.3 s duration, so the end must
    // come neither early nor late.
    advance(0.29);
    EXPECT_TRUE(recorder->ends.empty());
    advance(0.02);
    EXPECT_EQ(recorder->ends, (std::vector<float>{1.0f}));
    // The animated finish removes the leaf by itself; cleanupFlip is not called here.
    EXPECT_FALSE(view->flipAnimationLayer());
    EXPECT_FALSE(view->isAnimating());

    // An animated call without a prepared flip still ends, so the next flip is not ignored.
    recorder->ends.clear();
    view->setFlipProgress(0.0f, true);
    advance(0.31);
    EXPECT_EQ(recorder->ends, (std::vector<float>{0.0f}));
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(ReaderTabViewsTest, TitleBarGeometryAddButtonAndPopover) {
    auto bar = RSSThumbnailTitleView::create({0, 0, 768, 70});
    window->addSubview(bar);
    bar->layoutSubviews();
    EXPECT_EQ(bar->titleButton()->frame(), rect(284, 5, 200, 57)) << "never given a title: 200 wide";
    bar->setChannelTitle("");
    EXPECT_EQ(bar->titleButtonWidth(), 70);
    bar->setChannelTitle("Some channel");
    EXPECT_GT(bar->titleButtonWidth(), 70);
    // The width of a title's text depends on the font, so it is only checked to exceed the 70 of
    // an empty title. A fixed 300 makes the frames below exact: (768 - 300) / 2 = 234.
    bar->setTitleButtonWidth(300);
    bar->layoutSubviews();
    EXPECT_EQ(bar->titleButton()->frame(), rect(234, 5, 300, 57));
    EXPECT_EQ(bar->line()->frame(), rect(25, 67, 717, 3));
    EXPECT_EQ(bar->downImageView()->frame(), rect(272, 20, 14, 14));

    bar->setChannelKey("0");
    EXPECT_TRUE(bar->addChannelButton()->isHidden()) << "the my-microblog channel cannot be added";
    // A channel the library does not know counts as not selected; adding it fails with a message per tap.
    bar->setChannelKey("unknown");
    EXPECT_FALSE(bar->addChannelButton()->isHidden());
    // The message queue is shared, so the test compares with the count before the taps instead of
    // expecting an exact total.
    const auto before = UIWindowMessage::queuedCount();
    bar->onAddChannel();
    bar->onAddChannel();
    EXPECT_EQ(UIWindowMessage::queuedCount(), before + 2);
    EXPECT_FALSE(bar->addChannelButton()->isHidden());

    // The popover of the plug-in's list without the channel being read: here nothing is left.
    bar->setChannelKey("0");
    bar->onShowMyChannel();
    ASSERT_TRUE(bar->popoverController());
    EXPECT_TRUE(bar->popoverController()->isPopoverVisible());
    // Even an empty list gets a popover 150 high. The width of 285 is that of three tiles of 95.
    EXPECT_EQ(bar->popoverController()->popoverContentSize(), (platform::Size{285, 150}));
    platform::NotificationCenter::defaultCenter()->postNotificationName("dismiss_mySubscription");
    // The notification makes the bar let go of the popover controller altogether; it is not just
    // hidden.
    EXPECT_FALSE(bar->popoverController());

    // A channel of the library not yet chosen: the add button shows; adding it hides the button and confirms.
    auto store = StartViewDataCache::sharedCacheManager();
    store->initChannelList();
    auto library = store->channelList(1);
    ASSERT_TRUE(library);
    library->addCategory("news");
    // The channel is kept so the test can see that onAddChannel, which knows only the key, marks
    // this very object in the library as selected.
    auto news = library->addChannel("news.one", 1, "One", "", "", "news", false, "", 0);
    bar->setChannelKey("news.one");
    EXPECT_FALSE(bar->addChannelButton()->isHidden());
    bar->onAddChannel();
    EXPECT_TRUE(news->isSelected);
    EXPECT_TRUE(bar->addChannelButton()->isHidden());
    const std::string confirmed =
        platform::Bundle::mainBundle()->localizedStringForKey("addChannelSuccessed", "");
    // The failure messages queued by the two earlier taps may be shown first, so the test polls
    // until the confirmation appears, for at most 40 * 0.25 = 10 s.
    for (int i = 0; i < 40 && shownMessage() != confirmed; ++i) advance(0.25);
    EXPECT_EQ(shownMessage(), confirmed);
    // Setting the same key again works out the button's state afresh, now from the stored
    // selection and not from the tap.
    bar->setChannelKey("news.one");
    EXPECT_TRUE(bar->addChannelButton()->isHidden()) << "a chosen channel offers no add";
}

TEST_F(ReaderTabViewsTest, SubscriptionListHeightsAndTiles) {
    auto channels = [](int count) {
        std::vector<std::shared_ptr<ChannelData>> list;
        for (int i = 0; i < count; ++i) {
            auto channel = std::make_shared<ChannelData>();
            channel->key = "k" + std::to_string(i);
            channel->title = "Channel " + std::to_string(i);
            channel->type = 1;
            list.push_back(channel);
        }
        return list;
    };
    struct Case {
        int channels;
        double height;
        long rows;
    };
    // One channel is taken out, then the rest are laid three to a row, 100 high. 8 leaves 7, which
    // needs 3 rows and 300; 17 leaves 16, 6 rows and 600. With nothing left there are no rows, but
    // the height stays at that of one row.
    for (const Case& c : {Case{8, 300, 3}, Case{14, 500, 5}, Case{17, 600, 6}, Case{1, 100, 0}}) {
        auto list = RSSMySubscriptionViewController::create();
        list->setCatalog(channels(c.channels));
        // Despite its name this setter takes a channel's key, and the entry whose key matches is
        // dropped. It is called before view(), as is setCatalog.
        list->setChannelTitle("k0");  // the channel being read leaves the list
        list->view();
        EXPECT_EQ(list->popControllerHeight(), c.height) << c.channels;
        EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), c.rows);
        for (const auto& channel : list->catalog()) EXPECT_NE(channel->key, "k0");
    }
    auto list = RSSMySubscriptionViewController::create();
    list->setCatalog(channels(8));
    list->setChannelTitle("k0");
    list->view();
    // Row 2 is the last one: k1 to k3 and k4 to k6 fill the first two rows, which leaves k7 alone
    // here. Tags 1000 to 1002 number the tiles from left to right, and those without a channel are
    // hidden.
    auto cell =
        list->tableViewCellForRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(2, 0));
    // Gives null when no view has the tag or when it is of another type, hence the assertion
    // before the first use.
    auto tile = [&](long tag) {
        return std::dynamic_pointer_cast<RSSItemImageView>(cell->contentView()->viewWithTag(tag));
    };
    ASSERT_TRUE(tile(1000));
    EXPECT_FALSE(tile(1000)->isHidden());
    EXPECT_EQ(tile(1000)->channelData()->key, "k7");
    EXPECT_EQ(tile(1001)->frame(), rect(95, 0, 95, 100));
    EXPECT_TRUE(tile(1001)->isHidden());
    EXPECT_TRUE(tile(1002)->isHidden());

    // A tapped tile switches, then closes the popovers; the my-microblog tile asks for a log-in first.
    std::vector<std::string> posted;
    auto center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {"rss_switch_channel", "dismiss_mySubscription"})
        center->addObserver(
            name, nullptr,
            [&](const platform::Notification& n) {
                // The switch carries the tile's own channel.
                auto channel = n.userObjectAs<ChannelData>("key_rss_switch_channel");
                // The channel's key is added only when the notification carries one, so the
                // dismissal is recorded by its bare name. The vector also keeps the order of the
                // posts, which the test checks.
                posted.push_back(n.name + (channel ? " " + channel->key : ""));
            },
            this);
    tile(1000)->touchesBegan({}, nullptr);
    EXPECT_EQ(posted, (std::vector<std::string>{"rss_switch_channel k7", "dismiss_mySubscription"}));
    posted.clear();
    // The log-in sheet is presented from the window's root screen.
    window->setRootViewController(platform::ViewController::create());
    auto mine = RSSItemImageView::create({0, 0, 95, 100});
    // Key "0" together with type 2 makes this the my-microblog entry, which has no ordinary
    // channel behind it.
    auto pseudo = std::make_shared<ChannelData>();
    pseudo->key = "0";
    pseudo->type = 2;
    mine->setItemImageView(pseudo);
    mine->touchesBegan({}, nullptr);
    EXPECT_TRUE(posted.empty());
    ASSERT_TRUE(mine->authController());
    EXPECT_TRUE(mine->authController()->isShown());
    mine->twitterAuthControllerDidCanceled(*mine->authController());
    EXPECT_TRUE(posted.empty());
    // Cancelling posted nothing and left the tile usable, so a second tap asks again. Only the
    // successful log-in lets the switch and the dismissal go out.
    mine->touchesBegan({}, nullptr);
    mine->twitterAuthControllerAuthSucceeded(*mine->authController());
    EXPECT_EQ(posted.size(), 2u);
    // The observers hold a reference to the local vector, while the default center lives on after
    // the test. Left registered, they would write to a dead object at the next post.
    center->removeObserversOwnedBy(this);
}

}  // namespace
