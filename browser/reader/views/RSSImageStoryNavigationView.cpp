/*
 * Puts a picture story on screen and mediates between its parts. reloadData takes the article from
 * the data source and filters its pictures into one list; the thumbnail strip and the paging pane
 * both read that list through this view, so an index means the same picture in each. A tap in the
 * strip scrolls the pane, and a page change in the pane selects the cell. Pinches open a zoom
 * view, the toolbar saves the picture or goes back, and an optional text view takes its texts from
 * the article.
 */
#include "browser/reader/views/RSSImageStoryNavigationView.h"

#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/base/Log.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {
// Stores whether the thumbnail strip is hidden; written by toFullViewInNavigationImageView and
// read when the view is built.
const char* const kNeedHiddenBottomBar = "kNeedHiddenBottomBar";
// Only the presence of a value counts: once anything is stored, even false, the hint is not shown
// again.
const char* const kNeedPromptingMessage = "keyNeedPromptingMessage";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}
}  // namespace

// The zoom view can outlive this one, for instance while its fade-out still holds it, so its link
// back is cut here.
RSSImageStoryNavigationView::~RSSImageStoryNavigationView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    for (const auto& sub : subviews())
        if (auto zoom = std::dynamic_pointer_cast<RSSZoomingImageView>(sub)) zoom->setZoomingViewDelegate({});
}

void RSSImageStoryNavigationView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto self = std::static_pointer_cast<RSSImageStoryNavigationView>(sharedView());
    // The closures below are kept by buttons, the notification centre and a recognizer; a weak
    // reference keeps them from holding the view alive.
    std::weak_ptr<RSSImageStoryNavigationView> weak = self;
    setBackgroundColor(platform::Color::blackColor());
    _navigationControl = RSSImageStoryNavigationControl::create();
    _navigationControl->setDataSource(self);
    _navigationControl->setNavigationControldelegate(self);
    addSubview(_navigationControl);
    _navigationControl->reloadData();
    _navigationImageView = RSSImageStoryNavigationImageView::create();
    _navigationImageView->setDataSource(self);
    _navigationImageView->setDelegate(self);
    addSubview(_navigationImageView);
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);

    // The bar is 47 points high along the bottom edge; layoutSubviews places it again with the
    // same numbers.
    _bottomToolBar = RSSDetailImageNaviToolBar::create({0, frame.size.height - 47, frame.size.width, 47});
    _bottomToolBar->backButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->backToDetailView();
        },
        platform::ControlEventTouchUpInside);
    _bottomToolBar->downloadButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->downloadButtonPressed();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_bottomToolBar);
    _vBusyCtrl = BusyViewController::create();
    // Registered with this view as owner, which is what the destructor uses to remove it. The
    // notification takes the same path as the download button.
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSRSSImageStoryDownloadImageNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->downloadButtonPressed();
        },
        this);
    LMPluginReader::setFullScreen(true);
    _tap2Gesture = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleTap2Gesture();
    });
    _tap2Gesture->setNumberOfTapsRequired(2);
    addGestureRecognizer(_tap2Gesture);
    // Without this link the first tap of a double tap would also toggle the strip.
    _navigationImageView->setTap2GestureInSuperView(_tap2Gesture);
    _navigationControl->setHidden(
        platform::UserDefaults::standardUserDefaults()->boolForKey(kNeedHiddenBottomBar));
}

// Fills the picture list first, because the strip and the pane ask this view for it during their
// own reloads. If the data source is gone, the earlier article and pictures stay.
void RSSImageStoryNavigationView::reloadData() {
    // The data source's answer replaces the article, also when it has none: no article has no pictures.
    if (auto source = _dataSource.lock()) {
        _rssArticle = source->rssArticleForImageStoryNavigationView(*this);
        if (_rssArticle && _rssArticle->layout.portraitLayout.style == 1)
            _navigationImageView->setIsPictureStory(true);
        _arrayOfImages.clear();
        if (_rssArticle && _rssArticle->images)
            for (const auto& image : *_rssArticle->images)
                if (image && image->size().width != 0) _arrayOfImages.push_back(image);
    }
    _navigationControl->reloadData();
    _navigationImageView->reloadData();
    // Laid out at once and not on the next pass, so the frames are right when the caller goes on
    // to select a picture.
    setNeedsLayout();
    layoutSubviews();
}

// The index refers to the filtered picture list. The flag is ignored.
void RSSImageStoryNavigationView::setSelected(bool, int index) {
    // The pane scrolls by its page width, which its own layout sets.
    _navigationImageView->layoutIfNeeded();
    // Selected directly, because the pane reports only changes of page: asking for the page it
    // already shows would leave the strip untouched.
    _navigationControl->setSelectedCellByIndex(index);
    _navigationImageView->scrollToIndex(index);
}

void RSSImageStoryNavigationView::hideToolBar() { _bottomToolBar->setHidden(true); }

// Places pane, strip and toolbar from whole-point margins of 1%. For 1000 × 700 the margins are 10
// and 7, the pane is {10, 7, 980, 595}, and the strip starts at y = 14 + 595 = 609 and ends at 700
// - 14 = 686.
void RSSImageStoryNavigationView::layoutSubviews() {
    const double w = std::trunc(frame().size.width), h = std::trunc(frame().size.height);
    const double mx = std::trunc(w * 0.01), my = std::trunc(h * 0.01);
    // Both rectangles are kept for toFullViewInNavigationImageView, which switches between them.
    _navigationImageViewRect = {mx, my, w - 2 * mx, h * 0.85};
    _navigationImageViewRectFull = {mx, my, w - 2 * mx, h - 2 * my};
    double b = h - 2 * my, paneHeight = h * 0.85;
    // With the strip hidden the pane takes its space too: 700 - 28 = 672 points high in the
    // example above.
    if (_navigationControl->isHidden()) {
        b = h - 4 * my;
        paneHeight = h - 4 * my;
    }
    _navigationImageView->setFrame({mx, my, w - 2 * mx, paneHeight});
    // The text view takes the right side: at width 1000 the pane gets 650, and the text starts at
    // 20 + 650 = 670 and is 330 wide.
    if (_needTextView && _navigationTextView) {
        _navigationImageView->setFrame({mx, my, w * 0.65, b * 0.85});
        const double x = 2 * mx + w * 0.65;
        _navigationTextView->setFrame({x, my, std::trunc(w - x), b * 0.85});
    }
    const double t = std::trunc(2 * my + paneHeight);
    // The strip keeps 180 points free on both sides, so at width 1000 it is 640 wide.
    _navigationControl->setFrame({180, t, w - 2 * 180, b - t});
    _bottomToolBar->setFrame({0, frame().size.height - 47, frame().size.width, 47});
    // Runs in every layout pass; the stored key keeps the hint to one time.
    prompting();
}

void RSSImageStoryNavigationView::prompting() {
    // With fewer than two pictures nothing is stored either, so the hint is kept for a later story
    // that has more.
    if (_arrayOfImages.size() < 2) return;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (!defaults->objectForKey(kNeedPromptingMessage).isNull()) return;
    defaults->setObject(platform::Value(false), kNeedPromptingMessage);
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        UIWindowMessage::showToastMessage(*window, localized("KLRSSImageStory_Prompting"));
}

// Adds the text column and sets the flag that makes layoutSubviews split the width, then lays out
// at once.
void RSSImageStoryNavigationView::loadTextView() {
    _navigationTextView = RSSImageStoryNavigationTextView::create();
    auto self = std::static_pointer_cast<RSSImageStoryNavigationView>(sharedView());
    _navigationTextView->setDataSource(self);
    _navigationTextView->setDelegate(self);
    addSubview(_navigationTextView);
    _needTextView = true;
    setNeedsLayout();
    layoutSubviews();
}

// This and the next three answers read the current article when asked; a missing article or field
// gives an empty string.
std::string RSSImageStoryNavigationView::titleForNavigationTextView(RSSImageStoryNavigationTextView&) {
    return _rssArticle && _rssArticle->title ? *_rssArticle->title : "";
}

std::string RSSImageStoryNavigationView::releaseTimeForNavigationTextView(RSSImageStoryNavigationTextView&) {
    return _rssArticle && _rssArticle->pubDate
               ? DateHelper::stringWithFormat(*_rssArticle->pubDate, "yyyy/MM/dd hh:mm")
               : "";
}

std::string RSSImageStoryNavigationView::orignialUrlForNavigationTextView(RSSImageStoryNavigationTextView&) {
    return _rssArticle && _rssArticle->link ? *_rssArticle->link : "";
}

std::string RSSImageStoryNavigationView::descriptionForNavigationTextView(RSSImageStoryNavigationTextView&) {
    return _rssArticle && _rssArticle->thumbnailText ? *_rssArticle->thumbnailText : "";
}

void RSSImageStoryNavigationView::navigationTextViewClickedForUrl(RSSImageStoryNavigationTextView&,
                                                                  const std::string& url) {
    if (auto d = _delegate.lock()) d->imageStoryNavigationViewEnterToOriginalSiteUrl(*this, url);
}

// Does nothing, and shows no busy overlay, while the current picture has not loaded.
void RSSImageStoryNavigationView::downloadButtonPressed() {
    if (auto image = _navigationImageView->getCurrentImage()) saveImage(image);
}

void RSSImageStoryNavigationView::saveImage(const std::shared_ptr<platform::Image>& image) {
    // The overlay leaves the top 65 points uncovered.
    _vBusyCtrl->showOnView(sharedView(), {0, 65, frame().size.width, frame().size.height - 65},
                           localized("downloading"));
    std::weak_ptr<RSSImageStoryNavigationView> weak =
        std::static_pointer_cast<RSSImageStoryNavigationView>(sharedView());
    // Saving ends later, perhaps after this view has gone; then the result is dropped. A non-empty
    // path means success and is passed on as an empty error.
    platform::PhotoAlbum::saveImage(image, [weak](const std::string& path, const std::string& error) {
        if (auto self = weak.lock())
            self->imageDidFinishSavingWithError(path.empty() ? error : std::string());
    });
}

void RSSImageStoryNavigationView::imageDidFinishSavingWithError(const std::string& error) {
    // Hidden before the window check, so the overlay goes away even when there is no window for
    // the message.
    _vBusyCtrl->hide();
    auto window = platform::Application::sharedApplication()->keyWindow();
    if (!window) return;
    if (error.empty())
        UIWindowMessage::showMessage(*window, localized("Photo Save To Library Successed"), 1, 2.0);
    else
        UIWindowMessage::showMessage(*window, localized("Photo Save To Library Failed"), 2, 2.0);
}

// Goes back one step at a time: a zoom view directly under the topmost subview is closed first,
// and only without one is the delegate asked to leave the story.
void RSSImageStoryNavigationView::backToDetailView() {
    const auto& subs = subviews();
    std::shared_ptr<RSSZoomingImageView> zoom =
        subs.size() >= 2 ? std::dynamic_pointer_cast<RSSZoomingImageView>(subs[subs.size() - 2]) : nullptr;
    if (zoom) {
        zoom->setAlpha(1);
        // The closures hold the zoom view through the 0.3 second fade; it is removed when the fade
        // ends.
        platform::ViewAnimation::animateWithDuration(
            0.3, [zoom] { zoom->setAlpha(0.1); }, [zoom](bool) { zoom->removeFromSuperview(); });
        return;
    }
    if (auto d = _delegate.lock()) d->backToDetailViewForImageStoryNavigationView(*this);
}

// A double tap asks for the thumbnail pages with the same notification the pane posts after a
// failed download.
void RSSImageStoryNavigationView::handleTap2Gesture() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(KSReturnThumbnailViewNotification,
                                                                        sharedView());
}

// Comes from the same list as the addresses below, so count and addresses agree.
int RSSImageStoryNavigationView::numberOfCellsInNavigationControl(RSSImageStoryNavigationControl&) {
    return static_cast<int>(_arrayOfImages.size());
}

std::vector<std::string> RSSImageStoryNavigationView::imagesUrlListForNavigationControl(
    RSSImageStoryNavigationControl&) {
    std::vector<std::string> urls;
    for (const auto& image : _arrayOfImages) urls.push_back(image->imgUrl());
    return urls;
}

// The pane answers a real page change with navigationImageViewDidScrollTo, so the strip is told
// the index as well; the exchange ends there because the pane ignores a page it already shows.
void RSSImageStoryNavigationView::navigationControlDidSelectAtIndex(RSSImageStoryNavigationControl&,
                                                                    int index) {
    _navigationImageView->scrollToIndex(index);
}

// Returns a copy of the list, but the picture objects in it are shared with this view.
std::vector<std::shared_ptr<ArticleImage>> RSSImageStoryNavigationView::imagesListForNavigationImageView(
    RSSImageStoryNavigationImageView&) {
    return _arrayOfImages;
}

void RSSImageStoryNavigationView::navigationImageViewDidSelectedByIndex(RSSImageStoryNavigationImageView&,
                                                                        int index) {
    if (index < 0 || static_cast<size_t>(index) >= _arrayOfImages.size()) return;
    if (auto d = _delegate.lock())
        d->imageStoryNavigationViewEnterToDetailViewUrl(*this,
                                                        _arrayOfImages[static_cast<size_t>(index)]->imgUrl());
}

void RSSImageStoryNavigationView::navigationImageViewDidScrollTo(RSSImageStoryNavigationImageView&,
                                                                 int index) {
    _navigationControl->setSelectedCellByIndex(index);
}

// Covers the whole view with the picture already loaded, so nothing is fetched again. It goes
// below the toolbar to keep the back button in reach, and is scaled only after it has been
// inserted.
void RSSImageStoryNavigationView::toZoomingViewInNavigationImageView(RSSImageStoryNavigationImageView&,
                                                                     double scale) {
    platform::log::debug("create zooming view");
    auto zoom = RSSZoomingImageView::create({0, 0, frame().size.width, frame().size.height});
    zoom->setImage(_navigationImageView->getCurrentImage());
    zoom->setZoomingViewDelegate(std::static_pointer_cast<RSSImageStoryNavigationView>(sharedView()));
    zoom->setTag(kZoomingViewTag);
    insertSubviewBelow(zoom, _bottomToolBar.get());
    zoom->KSZoomingWithScale(scale);
}

// Toggles the strip and stores the choice for the next story view. The pane's frame comes from the
// last layout, so layoutSubviews must have run before.
void RSSImageStoryNavigationView::toFullViewInNavigationImageView(RSSImageStoryNavigationImageView&) {
    const bool hidden = !_navigationControl->isHidden();
    _navigationControl->setHidden(hidden);
    platform::UserDefaults::standardUserDefaults()->setBool(hidden, kNeedHiddenBottomBar);
    _navigationImageView->setFrame(hidden ? _navigationImageViewRectFull : _navigationImageViewRect);
}

void RSSImageStoryNavigationView::singleClieckedForExitInView(RSSZoomingImageView& view) {
    // Removal can drop the last owner of the zoom view, so it must not be used after this call.
    view.removeFromSuperview();
}

}  // namespace browser
