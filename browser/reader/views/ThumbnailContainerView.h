#pragma once
// The magazine screen of a reader tab: the title bar at the top, the current page (one article group) in
// the middle and the page tool bar with the page control at the bottom. A horizontal drag, fed in as a
// content offset, slides the neighbouring page in beside the current one; on release the turn completes
// with a short animation or snaps back. Pages are made anew for each turn, never recycled.
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/views/RSSThumbnailPageView.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
}

namespace browser {

class ArticleGroup;
class RSSPageControl;
class RSSPageToolBarView;
class RSSThumbnailBottomBarView;
class RSSThumbnailTitleView;
class ThumbnailContainerView;

// A view that clips its sub-views: the carrier of one page during a transition.
class ReaderControllerTransitionView : public platform::View {
public:
    void initWithFrame(const platform::Rect& frame) override;
};

// One page of the container, or placeholder icons when there is no group.
class RSSThumbnailContainerTransitionView : public ReaderControllerTransitionView {
public:
    static std::shared_ptr<RSSThumbnailContainerTransitionView> create(const platform::Rect& frame,
                                                                       std::shared_ptr<ArticleGroup> group);
    void layoutSubviews() override;
    const std::shared_ptr<RSSThumbnailPageView>& rssThumbnailPageView() const {
        return _rssThumbnailPageView;
    }
    const std::shared_ptr<ArticleGroup>& articleGroup() const { return _articleGroup; }

private:
    std::shared_ptr<RSSThumbnailPageView> _rssThumbnailPageView;
    std::shared_ptr<ArticleGroup> _articleGroup;
    std::shared_ptr<platform::View> _leftIconView, _rightIconView;
};

class RSSThumbnailContainerViewDataSource {
public:
    virtual ~RSSThumbnailContainerViewDataSource() = default;
    virtual std::shared_ptr<ArticleGroup> rssThumbnailContainerViewPreviousGroupOfGroup(
        ThumbnailContainerView& container, const ArticleGroup& group) = 0;
    virtual std::shared_ptr<ArticleGroup> rssThumbnailContainerViewNextGroupOfGroup(
        ThumbnailContainerView& container, const ArticleGroup& group) = 0;
};

class RSSThumbnailContainerViewDelegate {
public:
    virtual ~RSSThumbnailContainerViewDelegate() = default;
    virtual void animationDidEnd(ThumbnailContainerView& container) = 0;
    virtual void rssThumbnailContainerViewDidSelectCell(ThumbnailContainerView& container,
                                                        ThumbnailPageCell& cell) = 0;
};

class ThumbnailContainerView : public platform::View, public RSSThumbnailPageViewDelegate {
public:
    static std::shared_ptr<ThumbnailContainerView> initWithArticleGroup(
        const std::shared_ptr<ArticleGroup>& group);
    void layoutSubviews() override;

    std::weak_ptr<RSSThumbnailContainerViewDataSource> dataSource() const { return _dataSource; }
    void setDataSource(std::weak_ptr<RSSThumbnailContainerViewDataSource> d) { _dataSource = std::move(d); }
    std::weak_ptr<RSSThumbnailContainerViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSThumbnailContainerViewDelegate> d) { _delegate = std::move(d); }

    // Positive x: the finger moved left, towards the next page.
    void setContentOffset(platform::Point offset, bool animated = false);
    platform::Point contentOffset() const { return _contentOffset; }
    // Finishes a drag: completes the turn past half the width, else snaps back in 0.2 s.
    void reposition();
    void animateToLeft();
    void animateToRight();
    // YES brings the group in from the right, NO from the left.
    void animateToGroup(const std::shared_ptr<ArticleGroup>& group, bool direction);
    std::shared_ptr<ArticleGroup> nextGroup();
    std::shared_ptr<ArticleGroup> prevGroup();
    std::shared_ptr<ArticleGroup> articleGroup() const;
    void setTitle(const std::string& title);
    void setPageNumber(int total);
    std::shared_ptr<RSSThumbnailPageCell> findCellForArticle(const Article& article) const;
    void calloutAnimationEnd();

    void rssThumbnailPageViewDidSelectCell(RSSThumbnailPageView& page, ThumbnailPageCell& cell) override;

    const std::shared_ptr<RSSThumbnailTitleView>& titleView() const { return _titleView; }
    const std::shared_ptr<RSSThumbnailContainerTransitionView>& transitionView() const {
        return _transitionView;
    }
    const std::shared_ptr<RSSThumbnailContainerTransitionView>& leftTransitionView() const {
        return _leftTransitionView;
    }
    const std::shared_ptr<RSSThumbnailContainerTransitionView>& rightTransitionView() const {
        return _rightTransitionView;
    }
    const std::shared_ptr<RSSPageControl>& pageControl() const { return _pageControl; }
    const std::shared_ptr<RSSPageToolBarView>& toolbar() const { return _toolbar; }
    const std::shared_ptr<RSSThumbnailBottomBarView>& bottomBar() const { return _bottomBar; }
    bool isAnimating() const { return _animating; }
    void setAnimating(bool animating) { _animating = animating; }
    const std::shared_ptr<RSSPageControl>& pageSetView() const { return _pageSetView; }
    void setPageSetView(std::shared_ptr<RSSPageControl> view) { _pageSetView = std::move(view); }
    // The container keeps no article list of its own: always empty.
    std::vector<std::shared_ptr<Article>> currentArticles() const { return {}; }

private:
    // The current page starts with a zero frame, a neighbour with a 1 x 1 one; layout or the drag places it.
    std::shared_ptr<RSSThumbnailContainerTransitionView> makePage(const std::shared_ptr<ArticleGroup>& group,
                                                                  const platform::Rect& frame);
    void dropView(std::shared_ptr<RSSThumbnailContainerTransitionView>& view);
    void dragTowards(std::shared_ptr<RSSThumbnailContainerTransitionView>& neighbour,
                     std::shared_ptr<RSSThumbnailContainerTransitionView>& other,
                     std::shared_ptr<ArticleGroup> (ThumbnailContainerView::*group)(), double x, double side);
    void setCurrentX(double x);
    void updateTitle();

    std::weak_ptr<RSSThumbnailContainerViewDataSource> _dataSource;
    std::weak_ptr<RSSThumbnailContainerViewDelegate> _delegate;
    std::shared_ptr<RSSThumbnailTitleView> _titleView;
    std::shared_ptr<RSSThumbnailContainerTransitionView> _transitionView, _leftTransitionView,
        _rightTransitionView;
    platform::Point _contentOffset;
    std::shared_ptr<RSSPageControl> _pageControl;
    std::shared_ptr<RSSPageToolBarView> _toolbar;
    std::shared_ptr<RSSThumbnailBottomBarView> _bottomBar;
    bool _animating = false;
    std::shared_ptr<RSSPageControl> _pageSetView;
};

// Renders a view into an image at full opacity, leaving its alpha as it was.
std::shared_ptr<platform::Image> imageByRenderingView(platform::View& view, double scale = 1.0);

}  // namespace browser
