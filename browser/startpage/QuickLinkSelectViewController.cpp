/*
 * Adapts the channel picker to quick links. The controller's create installs a list view whose
 * own-link form lies hidden over the site grid until addEditQuickLink shows it.
 * setupSourceCollection wraps the catalogue from NavDataManager and lets a short one-shot timer
 * report the images as ready, since this catalogue loads its icons on request.
 */
#include "browser/startpage/QuickLinkSelectViewController.h"

#include "browser/startpage/NavDataManager.h"
#include "browser/startpage/QuickLinkAddView.h"
#include "browser/subscribe/views/CategoryTableView.h"
#include "browser/subscribe/views/SubscribeImages.h"
#include "platform/foundation/Timer.h"

namespace browser {

// ---- QuickLinkSelectListView ----

std::shared_ptr<QuickLinkSelectListView> QuickLinkSelectListView::create(const platform::Rect& frame) {
    auto view = platform::View::make<QuickLinkSelectListView>(frame);
    view->setBackgroundColor(platform::Color::clearColor());
    view->isForLook = false;
    view->loadSubviews();
    return view;
}

void QuickLinkSelectListView::loadSubviews() {
    // Set before the base class builds its views, so the flag is already in place while it does.
    isForQuickLink = true;
    SubscribeListView::loadSubviews();
    title()->setText(subscribeText("KLNewStart_addQuickLink"));
    channelIconTable()->delegateForAddEditQuickLink =
        std::static_pointer_cast<QuickLinkSelectListView>(sharedView());
    _addView = QuickLinkAddView::create(platform::Rect());
    _addView->setHidden(true);
    // Added after the base class's views, so the form lies above the grid when shown.
    addSubview(_addView);
}

void QuickLinkSelectListView::layoutSubviews() {
    // The base class goes first because the form's frame is computed from the frames of the title
    // and the two tables.
    SubscribeListView::layoutSubviews();
    const auto& grid = channelIconTable();
    double categoryWidth = grid->tblCategory()->frame().width();
    _addView->setFrame({CategoryTableView::suggestedWidth() + 40, titleView()->frame().height(),
                        bounds().width() - categoryWidth - 60, grid->tblChannel()->frame().height()});
}

void QuickLinkSelectListView::addEditQuickLink(bool manualAdd) { _addView->setHidden(!manualAdd); }

// ---- QuickLinkSelectViewController ----

std::shared_ptr<QuickLinkSelectViewController> QuickLinkSelectViewController::create() {
    auto controller = platform::ViewController::make<QuickLinkSelectViewController>();
    controller->channelType = 0;
    controller->channelsView = QuickLinkSelectListView::create(platform::Rect());
    controller->channelsView->setTag(300);
    controller->channelsView->channelIconTable()->setTag(0);
    return controller;
}

QuickLinkSelectViewController::~QuickLinkSelectViewController() {
    if (_readyTimer) _readyTimer->invalidate();
}

std::shared_ptr<QuickLinkSelectListView> QuickLinkSelectViewController::listView() const {
    // The cast is unchecked: it relies on create having put a QuickLinkSelectListView there, so
    // channelsView must not be replaced by another kind of view.
    return std::static_pointer_cast<QuickLinkSelectListView>(channelsView);
}

void QuickLinkSelectViewController::setupSourceCollection() {
    auto collection = NavDataManager::getInstance()->categoryCollection(kQuickLinkCategory);
    // With no catalogue, the previous collection and a timer still pending are left as they were.
    if (!collection) return;
    sourceCollection = std::make_shared<CategoryCollectionWrapper>(collection);
    // Calling this again within 0.1 s cancels the earlier timer, so the images are reported ready
    // once, for the newest collection.
    if (_readyTimer) _readyTimer->invalidate();
    std::weak_ptr<QuickLinkSelectViewController> weak =
        std::static_pointer_cast<QuickLinkSelectViewController>(shared_from_this());
    _readyTimer = platform::Timer::scheduledTimer(0.1, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->handleChannelImagesReady();
    });
}

}  // namespace browser
