#pragma once
// The article screen of a reader tab: the current article full size with the detail tool bar over its
// bottom 47 points. A horizontal drag, fed in as a content offset, slides the neighbouring article in
// beside the current one; on release the move completes with a short animation or snaps back. The picture
// story's next and previous notifications move by one article.
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/views/RSSImageStoryNavigationView.h"
#include "browser/reader/views/ThumbnailContainerView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace browser {

class Article;
class ReaderDetailContainerView;
class ReaderDetailToolBarView;

// One article of the container with the detail view its kind calls for; an article without a suitable
// detail view is not kept (the page shows only its background and cannot be dragged to).
class ReaderDetailContainerTransitionView : public ReaderControllerTransitionView,
                                            public RSSImageStoryNavigationViewDataSource {
public:
    static std::shared_ptr<ReaderDetailContainerTransitionView> create(const platform::Rect& frame,
                                                                       std::shared_ptr<Article> article);
    void layoutSubviews() override;
    std::shared_ptr<Article> rssArticleForImageStoryNavigationView(
        RSSImageStoryNavigationView& view) override;
    const std::shared_ptr<Article>& article() const { return _article; }
    const std::shared_ptr<platform::View>& detailView() const { return _detailView; }
    const std::shared_ptr<platform::View>& leftIconView() const { return _leftIconView; }

private:
    std::shared_ptr<Article> _article;
    std::shared_ptr<platform::View> _detailView;
    std::shared_ptr<platform::View> _leftIconView, _rightIconView;
};

class ReaderDetailContainerViewDataSource {
public:
    virtual ~ReaderDetailContainerViewDataSource() = default;
    virtual std::shared_ptr<Article> readerDetailContainerViewPreviousArticleOfArticle(
        ReaderDetailContainerView& container, const Article& article) = 0;
    virtual std::shared_ptr<Article> readerDetailContainerViewNextArticleOfArticle(
        ReaderDetailContainerView& container, const Article& article) = 0;
};

class ReaderDetailContainerViewDelegate {
public:
    virtual ~ReaderDetailContainerViewDelegate() = default;
    // A move, a snap back or a drag ended; the container's article is now the current one.
    virtual void animationDidEnd(ReaderDetailContainerView& container) = 0;
};

class ReaderDetailContainerView : public platform::View {
public:
    static std::shared_ptr<ReaderDetailContainerView> initWithArticle(
        const std::shared_ptr<Article>& article);
    ~ReaderDetailContainerView() override;
    void layoutSubviews() override;

    std::weak_ptr<ReaderDetailContainerViewDataSource> dataSource() const { return _dataSource; }
    void setDataSource(std::weak_ptr<ReaderDetailContainerViewDataSource> d) { _dataSource = std::move(d); }
    std::weak_ptr<ReaderDetailContainerViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<ReaderDetailContainerViewDelegate> d) { _delegate = std::move(d); }

    std::shared_ptr<Article> article() const;
    std::shared_ptr<Article> nextArticle();
    std::shared_ptr<Article> prevArticle();
    // Positive x: the finger moved left, towards the next article.
    void setContentOffset(platform::Point offset, bool animated = false);
    platform::Point contentOffset() const { return _contentOffset; }
    // Ends a drag: completes the move past half the width, else snaps back in 0.2 s.
    void reposition();
    void animateToLeft();
    void animateToRight();
    void calloutAnimationEnd();
    void handleNextImageStory();
    void handlePreviousImageStory();
    std::string content() const { return {}; }
    // The container shows one article at a time and keeps no list of articles: none.
    std::vector<std::shared_ptr<Article>> currentArticles() const { return {}; }

    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<ReaderDetailToolBarView>& toolbar() const { return _toolbar; }
    const std::shared_ptr<ReaderDetailContainerTransitionView>& transitionView() const {
        return _transitionView;
    }
    const std::shared_ptr<ReaderDetailContainerTransitionView>& leftTransitionView() const {
        return _leftTransitionView;
    }
    const std::shared_ptr<ReaderDetailContainerTransitionView>& rightTransitionView() const {
        return _rightTransitionView;
    }
    bool isAnimating() const { return _animating; }

private:
    using Slot = std::shared_ptr<ReaderDetailContainerTransitionView>;
    void dropView(Slot& view);
    void dragTowards(Slot& neighbour, Slot& other,
                     std::shared_ptr<Article> (ReaderDetailContainerView::*pick)(), double x, double side);
    void completeMove(Slot ReaderDetailContainerView::*incoming, double currentTo);

    std::weak_ptr<ReaderDetailContainerViewDataSource> _dataSource;
    std::weak_ptr<ReaderDetailContainerViewDelegate> _delegate;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<ReaderDetailToolBarView> _toolbar;
    Slot _transitionView, _leftTransitionView, _rightTransitionView;
    platform::Point _contentOffset;
    bool _animating = false;
};

}  // namespace browser
