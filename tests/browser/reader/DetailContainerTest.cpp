// The article screen of a reader tab: which detail view each kind of article gets, and how drags, the
// picture story's next/previous notifications and releases move between articles.
#include <gtest/gtest.h>

#include <optional>

#include "browser/microblog/views/WeiboDetailView.h"
#include "browser/reader/Article.h"
#include "browser/reader/detail/ReaderDetailView.h"
#include "browser/reader/views/RSSImageStoryNavigationImageView.h"
#include "browser/reader/views/RSSImageStoryNavigationView.h"
#include "browser/reader/views/ReaderDetailContainerView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

// Articles in a row that answer each other as neighbours.
struct ArticleChain : ReaderDetailContainerViewDataSource, ReaderDetailContainerViewDelegate {
    // Three articles give one with both neighbours, at index 1, and one at each end.
    std::vector<std::shared_ptr<Article>> articles = newsItems(3);
    int ends = 0;
    // Finds an article by its address, so a copy with the same contents is not found and gives -1.
    int indexOf(const Article& a) const {
        for (size_t i = 0; i < articles.size(); ++i)
            if (articles[i].get() == &a) return static_cast<int>(i);
        return -1;
    }
    // Indexes outside the row, such as -1 before the first and 3 after the last, give null, which
    // is how the container learns that there is no neighbour on that side.
    std::shared_ptr<Article> at(int i) const {
        return i >= 0 && i < static_cast<int>(articles.size()) ? articles[i] : nullptr;
    }
    std::shared_ptr<Article> readerDetailContainerViewPreviousArticleOfArticle(ReaderDetailContainerView&,
                                                                               const Article& a) override {
        return at(indexOf(a) - 1);
    }
    std::shared_ptr<Article> readerDetailContainerViewNextArticleOfArticle(ReaderDetailContainerView&,
                                                                           const Article& a) override {
        return at(indexOf(a) + 1);
    }
    // Counts finished moves. A release that snaps back to the same article counts too, so this
    // number alone does not tell whether the article changed.
    void animationDidEnd(ReaderDetailContainerView&) override { ++ends; }
};

class DetailContainerTest : public ReaderControllerFixture {
protected:
    // Shows the chain's article at `current` in the fixture's window. The chain serves as both
    // data source and delegate, and the layout is forced so that the frames can be read straight
    // away.
    std::shared_ptr<ReaderDetailContainerView> container(const std::shared_ptr<ArticleChain>& chain,
                                                         int current) {
        auto view = ReaderDetailContainerView::initWithArticle(chain->articles[current]);
        view->setDataSource(chain);
        view->setDelegate(chain);
        // The width of 1024 is what places a neighbour: its view sits 1024 to the right or left of
        // the current one.
        view->setFrame({0, 0, 1024, 704});
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
};

TEST_F(DetailContainerTest, LayoutKeepsTheToolBarInFrontAtTheBottom) {
    auto chain = std::make_shared<ArticleChain>();
    auto view = container(chain, 0);
    // The bar is 47 high, so it starts at 704 - 47 = 657. The article view keeps the full height
    // and runs on beneath it.
    EXPECT_EQ(view->toolbar()->frame(), (platform::Rect{0, 657, 1024, 47}));
    EXPECT_EQ(view->transitionView()->frame(), (platform::Rect{0, 0, 1024, 704}));
    // The drag brings in the next article's view, and adding that view must not cover the tool
    // bar, which has to stay the last subview.
    view->setContentOffset({100, 0});
    EXPECT_EQ(view->subviews().back().get(), view->toolbar().get());
    EXPECT_TRUE(view->clipsToBounds());
    // It answers the questions asked of an article container with nothing: no text, no list.
    EXPECT_EQ(view->content(), "");
    EXPECT_TRUE(view->currentArticles().empty());
}

TEST_F(DetailContainerTest, DragsMoveSnapBackOrHold) {
    // Each drag value is a whole content offset, not a step added to the one before. A positive
    // offset moves the current view left and uncovers the next article; a negative one uncovers
    // the previous.
    struct Case {
        std::string name;
        int start;
        std::vector<double> drags;
        bool release;
        double currentX;  // after the drags
        // An empty value means that the view on that side must not exist at all.
        std::optional<double> rightX, leftX;
        int shownAfter;  // after release and 0.2 s
        int ends;
    };
    // With a neighbour the views move together: at offset 400 the current one is at -400 and the
    // right one at -400 + 1024 = 624. Of the 1024 points, 400 is too little to change the article
    // and 600 is enough. In the reversal, -50 replaces 100, so the right view goes and the left
    // one appears at 50 - 1024 = -974.
    const Case cases[] = {
        {"the first article dragged right stays at 0", 0, {-200}, false, 0, std::nullopt, std::nullopt, 0, 0},
        {"the last article dragged left stays at 0", 2, {200}, false, 0, std::nullopt, std::nullopt, 2, 0},
        {"400 snaps back", 0, {400}, true, -400, 624, std::nullopt, 0, 1},
        {"600 moves on", 0, {600}, true, -600, 424, std::nullopt, 1, 1},
        {"-600 moves back", 1, {-600}, true, 600, std::nullopt, -424, 0, 1},
        {"a reversal swaps sides", 1, {100, -50}, true, 50, std::nullopt, 50 - 1024, 1, 1},
        {"reposition at 0 ends at once", 1, {}, true, 0, std::nullopt, std::nullopt, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chain for each case starts the count of ends at 0.
        auto chain = std::make_shared<ArticleChain>();
        auto view = container(chain, c.start);
        for (double x : c.drags) view->setContentOffset({x, 0});
        EXPECT_EQ(view->transitionView()->frame().origin.x, c.currentX);
        // Existence is asserted first because the next check reads through the pointer.
        ASSERT_EQ(view->rightTransitionView() != nullptr, c.rightX.has_value());
        if (c.rightX) {
            EXPECT_EQ(view->rightTransitionView()->frame().origin.x, *c.rightX);
        }
        ASSERT_EQ(view->leftTransitionView() != nullptr, c.leftX.has_value());
        if (c.leftX) {
            EXPECT_EQ(view->leftTransitionView()->frame().origin.x, *c.leftX);
        }
        if (c.release) view->reposition();
        // Just past the 0.2 s of the move, so it has finished whichever way it went.
        advance(0.21);
        EXPECT_EQ(view->article(), chain->articles[c.shownAfter]);
        EXPECT_EQ(chain->ends, c.ends);
        // The resting state is the same for every case: one view at 0, no neighbours and no
        // offset. After a move the neighbour's view has become the current one.
        EXPECT_FALSE(view->leftTransitionView());
        EXPECT_FALSE(view->rightTransitionView());
        EXPECT_EQ(view->transitionView()->frame().origin.x, 0);
        EXPECT_EQ(view->contentOffset().x, 0);
        EXPECT_FALSE(view->isAnimating());
        // The window outlives the case, so the container is taken out before the next one is
        // added.
        view->removeFromSuperview();
    }
}

TEST_F(DetailContainerTest, CallsDuringAMoveAreIgnoredAndStoryNotificationsMoveByOne) {
    auto chain = std::make_shared<ArticleChain>();
    auto view = container(chain, 0);
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(KSImageStoryNextArticleNotification);
    EXPECT_TRUE(view->isAnimating());
    // The move to article 1 is still running. If either call were accepted, the article or the
    // count of ends would differ from the single move checked below.
    view->animateToLeft();
    view->reposition();
    advance(0.21);
    EXPECT_EQ(view->article(), chain->articles[1]);
    EXPECT_EQ(chain->ends, 1);
    center->postNotificationName(KSImageStoryNextArticleNotification);
    advance(0.21);
    EXPECT_EQ(view->article(), chain->articles[2]);
    // At the last article "next" holds.
    center->postNotificationName(KSImageStoryNextArticleNotification);
    advance(0.21);
    EXPECT_EQ(view->article(), chain->articles[2]);
    // Holding also means that nothing is left shifted, so the "previous" posted next starts from
    // rest.
    EXPECT_EQ(view->transitionView()->frame().origin.x, 0);
    center->postNotificationName(KSImageStoryPreviousArticleNotification);
    advance(0.21);
    EXPECT_EQ(view->article(), chain->articles[1]);
}

TEST_F(DetailContainerTest, DetailViewByKindAndStyle) {
    auto news = newsItems(1)[0];
    // The styles are set on copies, because `news` itself must keep its own style and still get
    // the ordinary article view below.
    auto story = Article::initWithArticle(*news);
    story->layout.portraitLayout.style = 1;
    auto odd = Article::initWithArticle(*news);
    odd->layout.portraitLayout.style = 2;
    auto weibo = Article::initWithWeiboMessage(*post("77", "a post"));

    // The transition view is made without a container here, since it chooses the detail view from
    // the article alone.
    auto article = ReaderDetailContainerTransitionView::create({}, news);
    // The cast gives null for any other kind of detail view, so the assertion after it checks
    // which kind was chosen.
    auto* detail = dynamic_cast<ReaderDetailView*>(article->detailView().get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->article(), news);
    EXPECT_EQ(detail->fontNameTitle, "STHeitiSC-Medium");
    EXPECT_EQ(detail->fontNameTranscript, "TimesNewRomanPSMT");
    EXPECT_EQ(detail->linespace, 10);

    auto storyView = ReaderDetailContainerTransitionView::create({}, story);
    auto* navigation = dynamic_cast<RSSImageStoryNavigationView*>(storyView->detailView().get());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(storyView->article(), story);
    EXPECT_EQ(navigation->superview().get(), storyView.get());
    EXPECT_TRUE(navigation->bottomToolBar()->isHidden());  // the reader's own tool bar serves
    // A picture-story article lets the pane's drags past the ends move to the next or previous article.
    EXPECT_TRUE(navigation->navigationImageView()->isPictureStory());

    auto postView = ReaderDetailContainerTransitionView::create({}, weibo);
    auto* postDetail = dynamic_cast<microblog::WeiboDetailView*>(postView->detailView().get());
    ASSERT_TRUE(postDetail);
    EXPECT_EQ(postDetail->article(), weibo);

    // Style 2 has no detail view. The transition view is still created, but it holds no article
    // either.
    auto other = ReaderDetailContainerTransitionView::create({}, odd);
    EXPECT_FALSE(other->detailView());
    EXPECT_FALSE(other->article());

    // A neighbour without a detail view cannot be dragged to.
    auto chain = std::make_shared<ArticleChain>();
    // Replaced before the container is built, so the only neighbour it can find for article 0 is
    // the one without a detail view.
    chain->articles[1] = odd;
    auto view = container(chain, 0);
    // With an ordinary neighbour this drag would put the current view at -300. Here it is refused
    // as at the end of the row, and both the offset and the view stay at 0.
    view->setContentOffset({300, 0});
    EXPECT_EQ(view->contentOffset().x, 0);
    EXPECT_EQ(view->transitionView()->frame().origin.x, 0);
}

}  // namespace
