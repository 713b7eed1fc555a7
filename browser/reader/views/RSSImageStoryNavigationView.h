/*
 * Declares the view that ties a picture story together: it holds the picture pane, the thumbnail
 * strip, the tool bar and the text column, and implements the interfaces through which the pane,
 * the strip and the column ask for content and report events. Content flows down as counts, URLs,
 * images and strings, while selections, scrolling and pinches come back as an index or a scale.
 * The article comes from an outside data source and navigation leaves through an outside delegate,
 * both held weakly.
 */
#pragma once
// The picture story: a black view with the paging picture pane, the thumbnail strip under it (hidden by a
// tap on the pane, remembered across stories), the back and download tool bar, a zoom overlay opened by a
// pinch, and saving of the shown picture to the photo album.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/views/RSSImageStoryNavigationControl.h"
#include "browser/reader/views/RSSImageStoryNavigationImageView.h"
#include "browser/reader/views/RSSImageStoryTextViews.h"
#include "browser/reader/views/RSSZoomingImageView.h"

namespace platform {
class Image;
class TapGestureRecognizer;
}  // namespace platform

namespace browser {

class Article;
class BusyViewController;
class RSSDetailImageNaviToolBar;
class RSSImageStoryNavigationView;

// The view passes itself to the source, so one source can serve several story views and tell them
// apart. The shared_ptr result lets the view keep the article beyond the call that fetched it.
class RSSImageStoryNavigationViewDataSource {
public:
    virtual ~RSSImageStoryNavigationViewDataSource() = default;
    virtual std::shared_ptr<Article> rssArticleForImageStoryNavigationView(
        RSSImageStoryNavigationView& view) = 0;
};

// All three calls are pure, so an implementer has to handle both kinds of URL and the way back.
// The url reference is guaranteed only for the duration of the call; copy it to keep it.
class RSSImageStoryNavigationViewDelegate {
public:
    virtual ~RSSImageStoryNavigationViewDelegate() = default;
    virtual void imageStoryNavigationViewEnterToDetailViewUrl(RSSImageStoryNavigationView& view,
                                                              const std::string& url) = 0;
    virtual void imageStoryNavigationViewEnterToOriginalSiteUrl(RSSImageStoryNavigationView& view,
                                                                const std::string& url) = 0;
    virtual void backToDetailViewForImageStoryNavigationView(RSSImageStoryNavigationView& view) = 0;
};

inline constexpr const char* KSRSSImageStoryDownloadImageNotification =
    "KSRSSImageStoryDownloadImageNotification";
// The zoom overlay's tag while it is open.
inline constexpr long kZoomingViewTag = 100101;

// One object answers for all the child views. The text column keeps only weak references to its
// source and delegate, so holding that column strongly from here creates no ownership cycle.
class RSSImageStoryNavigationView : public platform::View,
                                    public RSSImageStoryNavigationControlDataSource,
                                    public RSSImageStoryNavigationControlDelegate,
                                    public RSSImageStoryNavigationImageViewDataSource,
                                    public RSSImageStoryNavigationImageViewDelegate,
                                    public RSSImageStoryNavigationTextViewDataSource,
                                    public RSSImageStoryNavigationTextViewDelegate,
                                    public RSSZoomingImageViewDelegate {
public:
    static std::shared_ptr<RSSImageStoryNavigationView> create(const platform::Rect& frame = {}) {
        return make<RSSImageStoryNavigationView>(frame);
    }
    ~RSSImageStoryNavigationView() override;
    void initWithFrame(const platform::Rect& frame) override;

    void reloadData();
    void setSelected(bool selected, int index);
    void hideToolBar();
    void downloadButtonPressed();
    void saveImage(const std::shared_ptr<platform::Image>& image);
    void imageDidFinishSavingWithError(const std::string& error);
    void backToDetailView();
    void handleTap2Gesture();
    void prompting();
    // Adds the text column beside the pictures.
    void loadTextView();
    // The text column calls these four getters on every one of its layout passes, so they should
    // stay cheap and must not trigger another layout. Its two separator image getters are not
    // overridden here; their null default leaves the column's own separator pictures in place.
    std::string titleForNavigationTextView(RSSImageStoryNavigationTextView&) override;
    std::string releaseTimeForNavigationTextView(RSSImageStoryNavigationTextView&) override;
    std::string orignialUrlForNavigationTextView(RSSImageStoryNavigationTextView&) override;
    std::string descriptionForNavigationTextView(RSSImageStoryNavigationTextView&) override;
    // The url is the one this view supplied at the column's last layout, not a fresh query at the
    // moment of the tap.
    void navigationTextViewClickedForUrl(RSSImageStoryNavigationTextView&, const std::string& url) override;
    // Null until a text column has been assigned, so check the pointer before using it.
    const std::shared_ptr<RSSImageStoryNavigationTextView>& navigationTextView() const {
        return _navigationTextView;
    }
    void layoutSubviews() override;

    // The count and the URL list are requested by separate calls, so a change to the pictures has
    // to show in both, in the same order, or the indexes reported back would point at the wrong
    // picture.
    int numberOfCellsInNavigationControl(RSSImageStoryNavigationControl&) override;
    std::vector<std::string> imagesUrlListForNavigationControl(RSSImageStoryNavigationControl&) override;
    void navigationControlDidSelectAtIndex(RSSImageStoryNavigationControl&, int index) override;
    // Returned by value: the caller gets its own copy of the list, while the ArticleImage objects
    // in it stay shared.
    std::vector<std::shared_ptr<ArticleImage>> imagesListForNavigationImageView(
        RSSImageStoryNavigationImageView&) override;
    void navigationImageViewDidSelectedByIndex(RSSImageStoryNavigationImageView&, int index) override;
    void navigationImageViewDidScrollTo(RSSImageStoryNavigationImageView&, int index) override;
    void toZoomingViewInNavigationImageView(RSSImageStoryNavigationImageView&, double scale) override;
    void toFullViewInNavigationImageView(RSSImageStoryNavigationImageView&) override;
    void singleClieckedForExitInView(RSSZoomingImageView& view) override;

    // Only stores the pointer and fetches nothing. The caller has to keep the source alive, since
    // the view holds it weakly.
    void setDataSource(std::weak_ptr<RSSImageStoryNavigationViewDataSource> d) { _dataSource = std::move(d); }
    void setDelegate(std::weak_ptr<RSSImageStoryNavigationViewDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<RSSImageStoryNavigationControl>& navigationControl() const {
        return _navigationControl;
    }
    const std::shared_ptr<RSSImageStoryNavigationImageView>& navigationImageView() const {
        return _navigationImageView;
    }
    const std::shared_ptr<RSSDetailImageNaviToolBar>& bottomToolBar() const { return _bottomToolBar; }
    // A reference to the live member, so its contents change if the view replaces its list. Copy
    // the vector when a stable snapshot is needed.
    const std::vector<std::shared_ptr<ArticleImage>>& arrayOfImages() const { return _arrayOfImages; }
    const std::shared_ptr<platform::TapGestureRecognizer>& tap2Gesture() const { return _tap2Gesture; }

private:
    platform::Rect _navigationImageViewRect;
    platform::Rect _navigationImageViewRectFull;
    std::shared_ptr<RSSImageStoryNavigationControl> _navigationControl;
    std::shared_ptr<RSSImageStoryNavigationImageView> _navigationImageView;
    std::shared_ptr<RSSImageStoryNavigationTextView> _navigationTextView;
    bool _needTextView = false;
    // Weak because a source or delegate may itself own this view; strong pointers would then keep
    // both alive forever. Lock them before each use and expect null once the owner is gone.
    std::weak_ptr<RSSImageStoryNavigationViewDataSource> _dataSource;
    std::weak_ptr<RSSImageStoryNavigationViewDelegate> _delegate;
    std::shared_ptr<Article> _rssArticle;
    std::shared_ptr<RSSDetailImageNaviToolBar> _bottomToolBar;
    std::vector<std::shared_ptr<ArticleImage>> _arrayOfImages;
    std::shared_ptr<BusyViewController> _vBusyCtrl;
    std::shared_ptr<platform::TapGestureRecognizer> _tap2Gesture;
};

}  // namespace browser
