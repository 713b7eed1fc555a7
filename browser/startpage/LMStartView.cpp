/*
 * Wraps the pager and asks the host for the most-visited list whenever it may be out of date. The
 * answers are not used here: the class only sends requests and passes showing, hiding and
 * scrolling on to the pager. The pager is made in initWithFrame, before the observers are
 * registered, and the observers are removed when the view is destroyed.
 */
#include "browser/startpage/LMStartView.h"

#include "browser/startpage/NewWebStartView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"

namespace browser {

LMStartView::~LMStartView() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

void LMStartView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
    _pager = NewWebStartView::create();
    addSubview(_pager);
    LMPluginBridge::sharedInstance()->getMostVisitItems();
    // The observers hold the view weakly; a strong pointer would keep it alive, and the destructor
    // that removes them would not run.
    std::weak_ptr<LMStartView> weak = std::static_pointer_cast<LMStartView>(sharedView());
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        LMViewControllerDidClearBrowserDataNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->onClearBrowserDataNotification();
        },
        this);
    // The notification's content is ignored: it only triggers a new request for the list.
    center->addObserver(
        LMWebHostMostVisitChangedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->onMostVisitChangedNotification();
        },
        this);
}

void LMStartView::layoutSubviews() {
    platform::View::layoutSubviews();
    // The pager is laid out again only when the size or position really changed, which spares it
    // work on repeated layout passes.
    if (_pager->frame() != bounds()) {
        _pager->setFrame(bounds());
        _pager->setNeedsLayout();
    }
}

void LMStartView::onShow() {
    auto bridge = LMPluginBridge::sharedInstance();
    bridge->getMostVisitItems();
    _pager->onShow();
    bridge->showStartupWizard();
}

void LMStartView::onHide() { _pager->onHide(); }

void LMStartView::onClearBrowserDataNotification() { LMPluginBridge::sharedInstance()->getMostVisitItems(); }

void LMStartView::onMostVisitChangedNotification() { LMPluginBridge::sharedInstance()->getMostVisitItems(); }

void LMStartView::scrollToTop() { _pager->scrollToTop(); }
void LMStartView::scrollToBottom() { _pager->scrollToBottom(); }
void LMStartView::scrollTo(double offset) { _pager->scrollTo(offset); }
// This getter and the two below answer with default geometry while the pager has not been made
// yet.
platform::Size LMStartView::scrollViewContentSize() const {
    return _pager ? _pager->scrollViewContentSize() : platform::Size();
}
platform::Point LMStartView::scrollViewContentOffset() const {
    return _pager ? _pager->scrollViewContentOffset() : platform::Point();
}
platform::Rect LMStartView::scrollViewFrame() const {
    return _pager ? _pager->scrollViewFrame() : platform::Rect();
}

}  // namespace browser
