/*
 * Ties the category column to the channel column. A choice on the left arrives in
 * handleSelectedCategoryChanged, which fills the right column or, for the manual-add row, hides it
 * and tells the quick-link delegate. Notifications from the catalogue behind the current list
 * refresh the channels or raise an alert. After setCategoryList(), reloadData() is needed to show
 * the new list, and the first row displayed then makes the first choice.
 */
#include "browser/subscribe/views/ChannelCollectionView.h"

#include "browser/shell/categories/ColorHex.h"
#include "browser/subscribe/views/SubscribeImages.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"

namespace browser {

std::shared_ptr<ChannelCollectionView> ChannelCollectionView::create(const platform::Rect& frame,
                                                                     bool isForLook, bool isForQuickLink) {
    auto view = platform::View::make<ChannelCollectionView>(frame);
    // Both flags must be set before build(), which copies them into the two tables.
    view->isShowForLook = isForLook;
    view->isForQuickLink = isForQuickLink;
    view->build();
    return view;
}

void ChannelCollectionView::build() {
    _vLine = platform::View::create();
    _vLine->setBackgroundColor(ColorHex::colorForHex("D3D3D3"));
    _tblCategory = CategoryTableView::create(frame());
    std::shared_ptr<CategoryTableViewDelegate> self =
        std::static_pointer_cast<ChannelCollectionView>(sharedView());
    _tblCategory->delegateCategoryTableView = self;
    _tblCategory->isQuickLink = isForQuickLink;
    _tblChannel = ChannelIconTableView::create(frame(), isForQuickLink);
    _tblChannel->isShowForLook = isShowForLook;
    addSubview(_tblCategory);
    addSubview(_tblChannel);
    // Added last so that it lies above the category column, whose final point (155 to 156) it
    // covers.
    addSubview(_vLine);
    setBackgroundColor(platform::Color::clearColor());
}

ChannelCollectionView::~ChannelCollectionView() {
    stopObserving();
    if (_tblCategory) _tblCategory->delegateCategoryTableView.reset();
}

void ChannelCollectionView::stopObserving() {
    // Removes everything registered with this view as owner, so both observers go in one call.
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    _observing = false;
}

void ChannelCollectionView::layoutSubviews() {
    platform::View::layoutSubviews();
    double c = CategoryTableView::suggestedWidth(), w = bounds().width(), h = bounds().height();
    _vLine->setFrame(platform::Rect(c - 1, 0, 1, h));
    _tblCategory->setFrame(platform::Rect(0, 0, c, h));
    // The channel column keeps a 10-point gap on both sides. At a width of 700 the categories take
    // 0 to 156 and the channels start at 166 with a width of 524, ending at 690.
    _tblChannel->setFrame(platform::Rect(c + 10, 0, w - c - 20, h));
}

void ChannelCollectionView::setCategoryList(std::shared_ptr<CategoryCollectionWrapper> list) {
    // The former catalogue's observers go first; otherwise a second call would leave the view
    // reacting to the old catalogue as well. A null list ends with an empty column and no
    // observers.
    stopObserving();
    _tblCategory->setCategoryList(list);
    if (!list) return;
    auto center = platform::NotificationCenter::defaultCenter();
    // The address serves only to limit the observers to notifications sent by this catalogue.
    const void* sender = list->originalCollection().get();
    // The handlers hold the view weakly, so being registered does not keep it alive.
    std::weak_ptr<ChannelCollectionView> weak = std::static_pointer_cast<ChannelCollectionView>(sharedView());
    center->addObserver(
        DataCacheChannelSelectionChangedNotification, sender,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->handleChannelUpdate();
        },
        this);
    center->addObserver(
        DataCacheChannelSelectionCanceledNotification, sender,
        [weak](const platform::Notification& n) {
            if (auto me = weak.lock()) me->handleChannelSelectionCanceled(n.userInfo);
        },
        this);
    _observing = true;
}

void ChannelCollectionView::reloadData() {
    // Clears the old category's channels before the left column reloads; the choice of a row then
    // fills them again.
    _tblChannel->setCategory(nullptr);
    _tblCategory->reloadData();
    _tblChannel->reloadData();
}

void ChannelCollectionView::handleSelectedCategoryChanged(CategoryTableView& table) {
    if (isForQuickLink) {
        auto list = table.categoryList();
        auto row = table.selectedRow();
        // With 5 categories, row 5 is the manual-add row. It must return before selectedCategory()
        // below, which would ask the list for an index past its end.
        if (list && row && *row == static_cast<long>(list->count())) {
            _tblChannel->setHidden(true);
            if (auto d = delegateForAddEditQuickLink.lock()) d->addEditQuickLink(true);
            return;
        }
        if (auto d = delegateForAddEditQuickLink.lock()) d->addEditQuickLink(false);
        _tblChannel->setHidden(false);
    }
    _tblChannel->setCategory(table.selectedCategory());
    // An empty category has no row 0 to scroll to.
    if (_tblChannel->numberOfRowsInSection(0) > 0)
        _tblChannel->scrollToRowAtIndexPath(platform::IndexPath{0, 0}, platform::TableViewScrollPosition::Top,
                                            false);
}

void ChannelCollectionView::handleChannelUpdate() {
    // Sets the same category again to reload its rows, without the jump to the top that a new
    // choice makes.
    _tblChannel->setCategory(_tblCategory->selectedCategory());
}

std::optional<std::string> ChannelCollectionView::canceledMessageKey(const platform::Value& userInfo) {
    // isRSS takes precedence, so ResultType counts only for the other refusals. An unlisted
    // ResultType gives no key, and then no alert is shown.
    if (userInfo["isRSS"].boolValue()) return std::string("Reader_Over_Max");
    switch (userInfo["ResultType"].intValue()) {
        case 2:
            return std::string("KLQuicklink_Over_Max");
        case 1:
            return std::string("KLQuicklink_Address_Exist");
        default:
            return std::nullopt;
    }
}

void ChannelCollectionView::handleChannelSelectionCanceled(const platform::Value& userInfo) {
    auto key = canceledMessageKey(userInfo);
    if (!key) return;
    _lastAlert = platform::AlertView::create("", subscribeText(*key), {}, subscribeText("Alert_OK"));
    _lastAlert->show();
}

}  // namespace browser
