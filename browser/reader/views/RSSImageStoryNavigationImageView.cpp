/*
 * A horizontally paged picture viewer. reloadData pulls the picture list and builds one page and
 * one spinner per picture; layoutSubviews gives them their frames. Scroll events drive the rest:
 * scrollViewDidScroll turns the offset into a page index, tells the delegate, empties distant
 * pages and loads near ones, while scrollViewDidEndDragging posts the notifications for changing
 * article. Downloads report back to the pane, which removes the spinner or, on failure, schedules
 * a toast and a notification. initWithFrame must run first, because the other methods use the
 * scroll view without a null check.
 */
#include "browser/reader/views/RSSImageStoryNavigationImageView.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {
// A toast waiting to be shown on a window after a failed download.
struct PendingToast {
    // Weak, so a waiting toast does not keep a closed window alive.
    std::weak_ptr<platform::Window> window;
    std::string message;
    // Id of the delayed call, used to cancel it and to find this entry again.
    std::uint64_t token = 0;
};
// A later failure with the same message on the same window replaces the waiting one; others wait on.
std::vector<PendingToast> gPendingToasts;

// Cancels a waiting toast with the same window and text before scheduling the new one, so the
// delay starts over: failures at 0 s and 2 s with a 3 s delay give one toast, at 5 s.
void showToastLater(const std::shared_ptr<platform::Window>& window, const std::string& message,
                    double delay) {
    std::erase_if(gPendingToasts, [&](const PendingToast& p) {
        if (p.window.lock() != window || p.message != message) return false;
        platform::cancelDelayedPerform(p.token);
        return true;
    });
    // The id is known only after scheduling, so the closure shares a slot that is filled once the
    // call returns.
    auto token = std::make_shared<std::uint64_t>(0);
    std::weak_ptr<platform::Window> weak = window;
    *token = platform::performOnMainThreadAfter(delay, [weak, message, token] {
        // The entry goes first, so a toast that is being shown no longer counts as waiting.
        std::erase_if(gPendingToasts, [&](const PendingToast& p) { return p.token == *token; });
        if (auto w = weak.lock()) UIWindowMessage::showToastMessage(*w, message);
    });
    gPendingToasts.push_back({window, message, *token});
}
}  // namespace

// Pages are shared and can outlive the pane, so each is unhooked from it and its download stopped.
RSSImageStoryNavigationImageView::~RSSImageStoryNavigationImageView() {
    for (auto& page : _imageViewsList) {
        page->setDelegate({});
        page->cancelConnection();
    }
    for (auto& indicator : _arrayOfActivity) indicator->stopAnimating();
}

void RSSImageStoryNavigationImageView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _scrollView = platform::ScrollView::create({0, 0, frame.size.width, frame.size.height});
    _scrollView->setPagingEnabled(true);
    _scrollView->setBounces(true);
    _scrollView->setShowsHorizontalScrollIndicator(false);
    // Needs the view to be owned by a shared pointer already, as it is when made through create.
    auto self = std::static_pointer_cast<RSSImageStoryNavigationImageView>(sharedView());
    _scrollView->setDelegate(self);
    addSubview(_scrollView);
    // The pane owns its recognizers and they own these closures; a strong reference here would
    // keep the pane alive for good.
    std::weak_ptr<RSSImageStoryNavigationImageView> weak = self;
    _tapGestureRecognizer = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleTapGesture();
    });
    addGestureRecognizer(_tapGestureRecognizer);
    auto pinch = platform::PinchGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->handlePinchGesture(static_cast<platform::PinchGestureRecognizer&>(g));
    });
    addGestureRecognizer(pinch);
}

// Makes the single tap wait until the given recognizer has failed, so a double tap does not also
// count as a single one. A null recognizer adds no such wait.
void RSSImageStoryNavigationImageView::setTap2GestureInSuperView(
    const std::shared_ptr<platform::GestureRecognizer>& recognizer) {
    _tap2GestureInSuperView = recognizer;
    if (recognizer) _tapGestureRecognizer->requireGestureRecognizerToFail(recognizer);
}

// Rebuilds all pages from the data source's list; if the source is gone, the last list is used
// again. An empty list returns before the existing pages are touched.
void RSSImageStoryNavigationImageView::reloadData() {
    if (auto source = _dataSource.lock()) _imagesList = source->imagesListForNavigationImageView(*this);
    if (_imagesList.empty()) return;
    const double w = frame().size.width, h = frame().size.height;
    const size_t n = _imagesList.size();
    _scrollView->setContentSize({std::trunc(w * static_cast<double>(n)), h});
    // Old pages lose their delegate before they go, so a late download report cannot reach the
    // pane for a page it no longer lists.
    for (auto& page : _imageViewsList) {
        page->setDelegate({});
        page->cancelConnection();
        page->removeFromSuperview();
    }
    for (auto& indicator : _arrayOfActivity) indicator->removeFromSuperview();
    _imageViewsList.clear();
    _arrayOfActivity.clear();
    auto self = std::static_pointer_cast<RSSImageStoryNavigationImageView>(sharedView());
    for (size_t i = 0; i < n; ++i) {
        auto page = UrlImageView::create({w * static_cast<double>(i), 0, w, h});
        page->setDelegate(self);
        // Only the first two pictures load now; the others when they come near.
        if (i < 2) page->setStrUrl(_imagesList[i]->imgUrl());
        _scrollView->addSubview(page);
        _imageViewsList.push_back(page);
        // Pushed in step with the page, so index i names the same picture in both lists.
        auto indicator =
            platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::WhiteLarge);
        _arrayOfActivity.push_back(indicator);
        _scrollView->addSubview(indicator);
        indicator->startAnimating();
    }
}

// Jumps without animation; at a width of 320, index 3 gives offset 960. The current index is not
// set here, only in scrollViewDidScroll. The index is not range-checked, so callers must pass a
// valid one.
void RSSImageStoryNavigationImageView::scrollToIndex(int index) {
    _scrollView->setContentOffset({_scrollView->bounds().size.width * index, 0}, false);
}

// Null when there is no page at the current index or its picture has not arrived yet.
std::shared_ptr<platform::Image> RSSImageStoryNavigationImageView::getCurrentImage() const {
    if (_currentIndex < 0 || static_cast<size_t>(_currentIndex) >= _imageViewsList.size()) return nullptr;
    return _imageViewsList[static_cast<size_t>(_currentIndex)]->image();
}

// Compares sizes only, so a mere move does not count. It also records the rectangle: a second call
// with the same one returns false, which is why layoutSubviews calls it once and keeps the answer.
bool RSSImageStoryNavigationImageView::sizeChanged(const platform::Rect& rect) {
    bool changed =
        rect.size.width != _previousFrame.size.width || rect.size.height != _previousFrame.size.height;
    _previousFrame = rect;
    return changed;
}

void RSSImageStoryNavigationImageView::layoutSubviews() {
    _sizeChanged = sizeChanged(frame());
    // Scroll events are ignored while the width changes, since the old offset would be read
    // against the new width: page 2 at offset 640 and width 320 would become trunc(640 / 480 +
    // 0.5) = 1 at width 480.
    _bNeedScroll = false;
    _scrollView->setFrame({0, 0, std::trunc(frame().size.width), std::trunc(frame().size.height)});
    _bNeedScroll = true;
    const double pw = _scrollView->frame().size.width, ph = _scrollView->frame().size.height;
    for (size_t i = 0; i < _imageViewsList.size(); ++i) {
        // The picture list can be shorter than the page list after an empty reload; such a page
        // gets a default size.
        const ArticleImageSize size = i < _imagesList.size() ? _imagesList[i]->size() : ArticleImageSize{};
        auto& page = _imageViewsList[i];
        // Small pictures stay at their own size; others are fitted into the page.
        page->setContentMode(size.width < pw && size.height < ph ? platform::ContentMode::Center
                                                                 : platform::ContentMode::ScaleAspectFit);
        // For page 1 of 320 × 400 the page starts at x = 320 and its 40-point spinner at 320 + 160
        // - 20 = 460, y = 180.
        const double x = pw * static_cast<double>(i);
        page->setFrame({x, 0, pw, ph});
        if (i < _arrayOfActivity.size())
            _arrayOfActivity[i]->setFrame({x + pw * 0.5 - 20, ph * 0.5 - 20, 40, 40});
    }
    // Only a real size change puts the offset back on the current page; doing so in every layout
    // pass would pull the pane out of a drag.
    if (_sizeChanged) {
        _scrollView->setContentOffset({frame().size.width * _currentIndex, 0}, false);
        _scrollView->setContentSize(
            {std::trunc(frame().size.width * static_cast<double>(_imagesList.size())), frame().size.height});
    }
}

// Leaves a page that already has its picture alone, so calling it again for a neighbour starts no
// second load once the picture is there.
void RSSImageStoryNavigationImageView::loadPage(size_t index) {
    if (index >= _imageViewsList.size() || index >= _imagesList.size()) return;
    auto& page = _imageViewsList[index];
    if (!page->image()) page->setStrUrl(_imagesList[index]->imgUrl());
}

void RSSImageStoryNavigationImageView::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (!_bNeedScroll) return;
    const double width = scrollView.bounds().size.width;
    if (!(width > 0) || _imageViewsList.empty()) return;
    // The page covering the middle wins: at width 320, offset 470 gives trunc(1.97) = 1 and offset
    // 480 gives 2.
    const int next = static_cast<int>(std::trunc(scrollView.contentOffset().x / width + 0.5));
    const int last = static_cast<int>(_imageViewsList.size()) - 1;
    if (next == _currentIndex) return;
    if (_currentIndex == last && next > _currentIndex) return;
    if (next < 0 || next > last) return;
    // Stored before the delegate is told, so a scroll to the same page made from the delegate
    // stops at the equality test above.
    _currentIndex = next;
    if (auto d = _delegate.lock()) d->navigationImageViewDidScrollTo(*this, next);
    // Clearing the picture frees it and also lets loadPage fetch it again when the page comes
    // near.
    for (int i = 0; i <= last; ++i) {
        if (std::abs(i - next) <= 1) continue;
        auto& page = _imageViewsList[static_cast<size_t>(i)];
        page->setImage(nullptr);
        page->setStrUrl("");
    }
    loadPage(static_cast<size_t>(next));
    if (next > 0) loadPage(static_cast<size_t>(next - 1));
    if (next < last) loadPage(static_cast<size_t>(next + 1));
}

void RSSImageStoryNavigationImageView::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
    if (!_bNeedScroll || !_isPictureStory || _imageViewsList.size() == 1) return;
    const double x = scrollView.contentOffset().x;
    const int n = static_cast<int>(_imagesList.size());
    // Offset of the current page's left edge. With three pictures 320 wide the last page rests at
    // 640, so a drag released at 700 asks for the next article; on the first page a negative
    // offset asks for the previous one.
    const double e = std::trunc(scrollView.bounds().size.width * _currentIndex);
    auto center = platform::NotificationCenter::defaultCenter();
    if (_currentIndex == n - 1 && x > e) {
        center->postNotificationName(KSImageStoryNextArticleNotification);
    } else if (_currentIndex == 0 && x < 0) {
        center->postNotificationName(KSImageStoryPreviousArticleNotification);
    } else {
        const std::string& version = platform::Device::currentDevice()->systemVersion();
        if (!version.empty() && std::atoi(version.substr(0, 1).c_str()) <= 4) {
            if (_currentIndex == n - 1 && x == e)
                center->postNotificationName(KSImageStoryNextArticleNotification);
            else if (_currentIndex == 0 && x == 0)
                center->postNotificationName(KSImageStoryPreviousArticleNotification);
        }
    }
}

// Finds the page by identity. The spinner leaves the screen but stays in the list, so later
// indexes do not shift.
bool RSSImageStoryNavigationImageView::imageIsFinishedDownLoadInView(UrlImageView& view) {
    for (size_t i = 0; i < _imageViewsList.size(); ++i)
        if (_imageViewsList[i].get() == &view && i < _arrayOfActivity.size()) {
            _arrayOfActivity[i]->stopAnimating();
            _arrayOfActivity[i]->removeFromSuperview();
        }
    return true;
}

// The toast needs a key window at the time of failure; the notification is posted without one too.
// Both wait 3 seconds, and each failure posts its own notification.
bool RSSImageStoryNavigationImageView::urlImageViewDownLoadFailedWithError(UrlImageView&,
                                                                           const platform::Error& error) {
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        showToastLater(window, CommonUtility::messageForNetworkError(error), 3.0);
    // The pane is held until it has posted, also when its story closes meanwhile.
    auto self = std::static_pointer_cast<RSSImageStoryNavigationImageView>(sharedView());
    platform::performOnMainThreadAfter(3.0, [self] { self->PostMessage(); });
    return true;
}

void RSSImageStoryNavigationImageView::PostMessage() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(KSReturnThumbnailViewNotification,
                                                                        sharedView());
}

void RSSImageStoryNavigationImageView::handleTapGesture() {
    if (auto d = _delegate.lock()) d->toFullViewInNavigationImageView(*this);
}

// Reports once per pinch, with the final scale, since the delegate builds a new zoom view for each
// report.
void RSSImageStoryNavigationImageView::handlePinchGesture(platform::PinchGestureRecognizer& pinch) {
    if (pinch.state() != platform::GestureRecognizerState::Ended) return;
    if (auto d = _delegate.lock()) d->toZoomingViewInNavigationImageView(*this, pinch.scale());
}

}  // namespace browser
