/*
 * Declares a scroll-driven pane that pulls its pictures from a data source and pushes events to a
 * delegate. Both are held weakly, so their owner must keep them alive. Set the data source before
 * calling reloadData, which asks it for the list and builds the pages; layout and scroll callbacks
 * then work on that stored list. Wishes to leave the pane, for another article or the thumbnails,
 * go out as notifications instead of delegate calls.
 */
#pragma once
// The picture story's paging pane: one page per picture, swiped horizontally. Only the shown picture and
// its neighbours hold pictures; taps, pinches and page changes go to the delegate; in a picture-story
// article a drag past the last or first picture moves to the next or previous article; a failed download
// shows the network message and returns to the thumbnail pages.
#include <cstdint>
#include <memory>
#include <vector>

#include "browser/reader/ArticleImage.h"
#include "browser/reader/views/UrlImageView.h"
#include "platform/ui/ScrollView.h"

namespace platform {
class ActivityIndicatorView;
class GestureRecognizer;
class Image;
class PinchGestureRecognizer;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class RSSImageStoryNavigationImageView;

class RSSImageStoryNavigationImageViewDataSource {
public:
    virtual ~RSSImageStoryNavigationImageViewDataSource() = default;
    // Asked on each reloadData. The entries are used without a null check, so the list must hold
    // no null pointers.
    virtual std::vector<std::shared_ptr<ArticleImage>> imagesListForNavigationImageView(
        RSSImageStoryNavigationImageView& view) = 0;
};

class RSSImageStoryNavigationImageViewDelegate {
public:
    virtual ~RSSImageStoryNavigationImageViewDelegate() = default;
    virtual void navigationImageViewDidSelectedByIndex(RSSImageStoryNavigationImageView& view, int index) = 0;
    // Sent only when the page index really changes, after the pane has stored the new index and
    // before it loads the pictures.
    virtual void navigationImageViewDidScrollTo(RSSImageStoryNavigationImageView& view, int index) = 0;
    // The scale is the one the pinch had when it ended.
    virtual void toZoomingViewInNavigationImageView(RSSImageStoryNavigationImageView& view, double scale) = 0;
    virtual void toFullViewInNavigationImageView(RSSImageStoryNavigationImageView& view) = 0;
};

// Posted after a failed download with the pane as sender; the enclosing story view posts the same
// name with itself as sender.
inline constexpr const char* KSReturnThumbnailViewNotification = "KSReturnThumbnailViewNotification";
inline constexpr const char* KSImageStoryNextArticleNotification = "KSImageStoryNextArticleNotification";
inline constexpr const char* KSImageStoryPreviousArticleNotification =
    "KSImageStoryPreviousArticleNotification";

class RSSImageStoryNavigationImageView : public platform::View,
                                         public platform::ScrollViewDelegate,
                                         public UrlImageViewDelegate {
public:
    static std::shared_ptr<RSSImageStoryNavigationImageView> create(const platform::Rect& frame = {}) {
        return make<RSSImageStoryNavigationImageView>(frame);
    }
    ~RSSImageStoryNavigationImageView() override;
    void initWithFrame(const platform::Rect& frame) override;

    // Call after initWithFrame, which creates the single-tap recognizer this changes.
    void setTap2GestureInSuperView(const std::shared_ptr<platform::GestureRecognizer>& recognizer);
    void reloadData();
    void scrollToIndex(int index);
    std::shared_ptr<platform::Image> getCurrentImage() const;
    // Not a plain query: it stores the rectangle for the next comparison.
    bool sizeChanged(const platform::Rect& rect);
    void layoutSubviews() override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool decelerate) override;
    // Empty because the report that carries the view itself, below, is the one that can be matched
    // to a page.
    void imageIsFinishedDownLoad(long) override {}
    bool imageIsFinishedDownLoadInView(UrlImageView& view) override;
    bool urlImageViewDownLoadFailedWithError(UrlImageView& view, const platform::Error& error) override;
    void PostMessage();
    void handleTapGesture();
    void handlePinchGesture(platform::PinchGestureRecognizer& pinch);

    void setDataSource(std::weak_ptr<RSSImageStoryNavigationImageViewDataSource> d) {
        _dataSource = std::move(d);
    }
    void setDelegate(std::weak_ptr<RSSImageStoryNavigationImageViewDelegate> d) { _delegate = std::move(d); }
    bool isPictureStory() const { return _isPictureStory; }
    void setIsPictureStory(bool s) { _isPictureStory = s; }
    int currentIndex() const { return _currentIndex; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::vector<std::shared_ptr<UrlImageView>>& imageViewsList() const { return _imageViewsList; }
    const std::vector<std::shared_ptr<platform::ActivityIndicatorView>>& arrayOfActivity() const {
        return _arrayOfActivity;
    }

private:
    void loadPage(size_t index);

    std::weak_ptr<RSSImageStoryNavigationImageViewDataSource> _dataSource;
    std::weak_ptr<RSSImageStoryNavigationImageViewDelegate> _delegate;
    std::shared_ptr<platform::ScrollView> _scrollView;
    // Runs parallel to the spinners; both are rebuilt together in reloadData.
    std::vector<std::shared_ptr<UrlImageView>> _imageViewsList;
    // Changed only by scrollViewDidScroll, so it follows the scroll position and not the requests
    // to scroll.
    int _currentIndex = 0;
    // Starts with a default rectangle, so the first layout with a real size counts as a size
    // change.
    platform::Rect _previousFrame;
    // The list from the last reload; pages that were emptied get their addresses from it again.
    std::vector<std::shared_ptr<ArticleImage>> _imagesList;
    std::shared_ptr<platform::TapGestureRecognizer> _tapGestureRecognizer;
    std::shared_ptr<platform::PinchGestureRecognizer> _pinchGestureRecognizer;
    std::vector<std::shared_ptr<platform::ActivityIndicatorView>> _arrayOfActivity;
    bool _sizeChanged = false;
    // False only while layoutSubviews resizes the scroll view; both scroll callbacks return at
    // once then.
    bool _bNeedScroll = true;
    // Lets the end of a drag at the first or last picture ask for another article.
    bool _isPictureStory = false;
    std::weak_ptr<platform::GestureRecognizer> _tap2GestureInSuperView;
};

}  // namespace browser
