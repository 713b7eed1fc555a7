/*
 * Keeps two ordered lists of tab items, normal and private, and shows the list of the current mode
 * in a scroll view. Adding, inserting and removing change the list first and the views second,
 * then ask the parent bar for a new layout. A tab's place is its index times a fixed step, so
 * layoutSubviews() can rebuild the strip from the list at any time. A long press lifts a tab out
 * of the scroll view, swaps it with its neighbours in the list as it moves and drops it into the
 * free slot at the end.
 */
#include "browser/tabs/LMTabContainer.h"

#include <algorithm>
#include <cmath>

#include "browser/shell/LMMainView.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTab.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

// The one drag in progress: the dragged tab, the slot it will settle in and the last touch point.
struct DragState {
    // Null while no drag runs; the move and end steps of the gesture test this before doing
    // anything.
    std::shared_ptr<LMTabItem> item;
    // In scroll view coordinates, unlike lastPoint, which is in those of the view that hosts the
    // lifted tab.
    platform::Rect slot;
    platform::Point lastPoint;
};
DragState& drag() { return *platform::Singletons::get<DragState>(); }

using Items = std::vector<std::shared_ptr<LMTabItem>>;

// Compares by pointer, not by ID, and gives -1 when the item is absent. Callers count on the -1 in
// their range checks.
long indexOf(const Items& items, const std::shared_ptr<LMTabItem>& item) {
    auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : static_cast<long>(it - items.begin());
}

std::shared_ptr<platform::Image> shadowImage(const char* name) {
    auto image = platform::Image::imageNamed(name);
    return image ? image->stretchableImage(0, 17) : nullptr;
}

}  // namespace

// Both observers set up in initWithFrame() name this view as their owner, so one call drops them.
LMTabContainer::~LMTabContainer() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

void LMTabContainer::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(std::nullopt);
    _normalData.tabItems.reserve(16);
    _incognitoData.tabItems.reserve(16);
    _scrollView = platform::ScrollView::create(bounds());
    _scrollView->setBounces(true);
    _scrollView->setShowsHorizontalScrollIndicator(false);
    _scrollView->setBackgroundColor(std::nullopt);
    _scrollView->setClipsToBounds(true);
    _scrollView->setDelegate(std::static_pointer_cast<LMTabContainer>(sharedView()));
    addSubview(_scrollView);
    _incognitoSignView = platform::ImageView::withImage(platform::Image::imageNamed("incognito_sign.png"));
    _incognitoSignView->setContentMode(platform::ContentMode::Center);
    addSubview(_incognitoSignView);
    _leftShadow = platform::ImageView::withImage(shadowImage("mask_titlebar.png"));
    addSubview(_leftShadow);
    _rightShadow = platform::ImageView::withImage(shadowImage("mask_titlebar.png"));
    addSubview(_rightShadow);
    _addNewTabButton = platform::Button::create();
    _addNewTabButton->setImage(platform::Image::imageNamed("button_add.png"), platform::ControlStateNormal);
    _addNewTabButton->setImage(platform::Image::imageNamed("button_add_pressed.png"), platform::ControlStateHighlighted);
    // The callbacks below hold the view weakly. The view owns the button and the recognizer, and
    // these own their callbacks, so a strong capture would form a cycle and keep the view alive
    // for good.
    std::weak_ptr<platform::View> weak = sharedView();
    _addNewTabButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMTabContainer>(weak.lock())) self->addBlankTab();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_addNewTabButton);
    _longPress = platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = std::static_pointer_cast<LMTabContainer>(weak.lock())) self->onGesture(r);
    });
    _longPress->setDelegate(std::static_pointer_cast<LMTabContainer>(sharedView()));
    addGestureRecognizer(_longPress);
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPrivacyModeChangedNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto self = std::static_pointer_cast<LMTabContainer>(weak.lock()))
                self->onLMPrivacyModeChangedNotification(n.userInfo[LMPrivacyModeLastIncognitoModeKey].boolValue());
        },
        this);
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification&) {
            // The notification comes before the bar has turned. Waiting 0.2 seconds lets the
            // scroll be measured against the new width, and the mode and the selected tab are
            // looked up when the timer fires, not when it is set.
            platform::RunLoop::main().postAfter(0.2, [weak] {
                auto self = std::static_pointer_cast<LMTabContainer>(weak.lock());
                if (self) self->_scrollTabToVisible(self->selectedItem(self->currentMode()));
            });
        },
        this);
}

bool LMTabContainer::currentMode() const { return LMIncognitoManager::sharedInstance()->incognito(); }

// ---------------------------------------------------------------- lists

std::vector<std::shared_ptr<LMTabItem>> LMTabContainer::getTabItems(bool incognito) const {
    // Returns a copy, so a caller can loop over it while tabs come and go. _getTabItems() hands
    // out the live list instead.
    return data(incognito).tabItems;
}

std::vector<std::shared_ptr<LMTabItem>>& LMTabContainer::_getTabItems(bool incognito) {
    return data(incognito).tabItems;
}

std::shared_ptr<LMTabItem> LMTabContainer::itemWithID(const std::string& id) const {
    for (bool incognito : {false, true})
        for (const auto& item : data(incognito).tabItems)
            if (item->ID() == id) return item;
    return nullptr;
}

// The cached item is trusted while it is set. Once removeItem() has cleared it, the next call
// looks for the first tab whose own flag says selected and caches that; the result is null if
// there is none.
std::shared_ptr<LMTabItem> LMTabContainer::selectedItem(bool incognito) {
    auto& d = data(incognito);
    if (!d.selectedItem)
        for (const auto& item : d.tabItems)
            if (item->selected()) {
                d.selectedItem = item;
                break;
            }
    return d.selectedItem;
}

std::shared_ptr<LMTabItem> LMTabContainer::leftTab(const std::shared_ptr<LMTabItem>& item) const {
    if (!item) return nullptr;
    const auto& items = data(item->incognito()).tabItems;
    long at = indexOf(items, item);
    // One test covers two cases: 0 is the first tab, which has no left neighbour, and -1 is a tab
    // that isn't in the list.
    return at > 0 ? items[at - 1] : nullptr;
}

std::shared_ptr<LMTabItem> LMTabContainer::rightTab(const std::shared_ptr<LMTabItem>& item) const {
    if (!item) return nullptr;
    const auto& items = data(item->incognito()).tabItems;
    long at = indexOf(items, item);
    return at >= 0 && at + 1 < static_cast<long>(items.size()) ? items[at + 1] : nullptr;
}

// Adding and removing tabs lays the bar holding the strip out again: its mode switch shows only while private
// tabs exist.
void LMTabContainer::addItem(const std::shared_ptr<LMTabItem>& item, bool animated) {
    // Both lists are checked, so an item that is already held in either mode is not added twice.
    if (!item || indexOf(_normalData.tabItems, item) >= 0 || indexOf(_incognitoData.tabItems, item) >= 0) return;
    // The list must grow before the view is added, because addTabToScrollView() takes the tab's
    // index and the tab count from it.
    data(item->incognito()).tabItems.push_back(item);
    addTabToScrollView(item, animated);
    if (auto bar = superview()) bar->setNeedsLayout();
}

void LMTabContainer::insertTabBeforeItem(const std::shared_ptr<LMTabItem>& item,
                                         const std::shared_ptr<LMTabItem>& reference, bool animated) {
    if (!item) return;
    auto& items = data(item->incognito()).tabItems;
    // Erasing first turns the insertion of a known tab into a move, and the reference is looked up
    // afterwards because its index may have shifted. With A B C, moving A before C leaves B C,
    // finds C at 1 and gives B A C. A missing reference puts the item last.
    std::erase(items, item);
    long at = reference ? indexOf(items, reference) : -1;
    if (at < 0)
        items.push_back(item);
    else
        items.insert(items.begin() + at, item);
    addTabToScrollView(item, animated);
    if (auto bar = superview()) bar->setNeedsLayout();
}

void LMTabContainer::insertTabAfterItem(const std::shared_ptr<LMTabItem>& item,
                                        const std::shared_ptr<LMTabItem>& reference, bool animated) {
    if (!item) return;
    auto& items = data(item->incognito()).tabItems;
    std::erase(items, item);
    long at = reference ? indexOf(items, reference) : -1;
    // With A B C, moving A after B leaves B C, finds B at 0 and inserts at 1, giving B A C. The
    // item goes last when the reference is the last tab, is missing, or is the item itself, which
    // has just been erased.
    if (at < 0 || at + 1 >= static_cast<long>(items.size()))
        items.push_back(item);
    else
        items.insert(items.begin() + at + 1, item);
    addTabToScrollView(item, animated);
    if (auto bar = superview()) bar->setNeedsLayout();
}

void LMTabContainer::removeItem(const std::shared_ptr<LMTabItem>& item) {
    if (!item) return;
    auto& d = data(item->incognito());
    // The list as it was is kept because removeTabView() needs the removed tab's index and its
    // neighbours on both sides.
    Items before = d.tabItems;
    if (indexOf(before, item) < 0) return;
    std::erase(d.tabItems, item);
    if (d.selectedItem == item) d.selectedItem.reset();
    removeTabView(item, before);
    if (auto bar = superview()) bar->setNeedsLayout();
}

void LMTabContainer::onItemShown(const std::shared_ptr<LMTabItem>& item, bool relayout) {
    if (!item) return;
    data(item->incognito()).selectedItem = item;
    reorganizeAllTabsForIncognito(currentMode());
    if (relayout) {
        std::weak_ptr<platform::View> weak = sharedView();
        // Held weakly so that a tab closed within the 0.2 seconds isn't kept alive; the lock then
        // gives null and _scrollTabToVisible() returns at once.
        std::weak_ptr<LMTabItem> target = item;
        platform::RunLoop::main().postAfter(0.2, [weak, target] {
            auto self = std::static_pointer_cast<LMTabContainer>(weak.lock());
            if (self) self->_scrollTabToVisible(target.lock());
        });
    }
}

// ---------------------------------------------------------------- views

void LMTabContainer::addBlankTab() {
    ModuleOperationStatistics::getInstance()->operationStatistics(3, 0, 0);
    if (currentMode())
        LMTabHost::sharedInstance()->addIncognitoBlankTab();
    else
        LMTabHost::sharedInstance()->addStarterTab();
}

double LMTabContainer::signWidth() const { return currentMode() ? kSignWidth : 0; }

// The row ends at the last tab's right edge and the button starts 10 points before it. Three tabs
// give signWidth() + 2 * kTabStep + kTabWidth - 10, cut off where the button would leave the bar.
// Zero tabs are handled apart because count is unsigned and count - 1 would wrap.
double LMTabContainer::addButtonX(std::size_t count) const {
    double m = signWidth();
    double l = count == 0 ? m : m + (count - 1) * kTabStep + kTabWidth - 10;
    return std::min(l, bounds().width() - kAddButtonWidth);
}

void LMTabContainer::setAddButtonFrame(const platform::Rect& frame) {
    _addNewTabButton->setFrame(frame);
    data(currentMode()).addButtonFrame = frame;
}

// Records the offset under the current mode as well. For an animated scroll this is the target,
// stored before the strip gets there.
void LMTabContainer::setScrollViewOffset(platform::Point offset, bool animated) {
    _scrollView->setContentOffset(offset, animated);
    data(currentMode()).contentOffset = offset;
}

void LMTabContainer::placeTabs(const Items& items) {
    double h = bounds().height();
    for (std::size_t i = 0; i < items.size(); ++i) {
        platform::Rect slot(i * kTabStep, h - kTabHeight, kTabWidth, kTabHeight);
        // The dragged tab's frame is in its host's coordinates and follows the finger, so a layout
        // during a drag must leave it alone. Its slot stays empty.
        if (items[i] == drag().item) continue;
        if (items[i]->tab()->frame() != slot) items[i]->tab()->setFrame(slot);
    }
}

void LMTabContainer::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    bool incognito = currentMode();
    const Items& items = data(incognito).tabItems;
    _incognitoSignView->setHidden(!incognito);
    double m = signWidth();
    _incognitoSignView->setFrame(platform::Rect(0, std::floor((h - kTabHeight) / 2), m, kTabHeight));
    placeTabs(items);
    double x = addButtonX(items.size());
    // The same sum as in addButtonX() but without the cut-off: scrolling is enabled once the row
    // would push the button past the right edge.
    double l = items.empty() ? m : m + (items.size() - 1) * kTabStep + kTabWidth - 10;
    _scrollView->setScrollEnabled(l > w - kAddButtonWidth);
    setAddButtonFrame(platform::Rect(x, std::floor((h - kAddButtonHeight) / 2), kAddButtonWidth, kAddButtonHeight));
    // The scroll view runs 10 points under the add button. While the button isn't cut off, this
    // puts its right edge exactly at the last tab's right edge, as the 10 taken off in x is added
    // back.
    _scrollView->setFrame(platform::Rect(m, 0, x + 10 - m, h));
    _scrollView->setContentSize({items.size() * kTabStep + 25, _scrollView->contentSize().height});
    // The strip never stays scrolled past its last tab: once it is wider (turned to landscape) or holds
    // fewer tabs (one closed), an empty stretch would show before the add button.
    double end = std::max(0.0, _scrollView->contentSize().width - _scrollView->bounds().width());
    // With content 500 wide in a view of 400, end is 100 and an offset of 160 comes back to 100.
    // Content narrower than the view gives 0. The frame and content size must be set before this.
    if (_scrollView->contentOffset().x > end) setScrollViewOffset({end, _scrollView->contentOffset().y}, false);
    placeShadows();
    showShadow();
    markTabsScrolledOut();
}

void LMTabContainer::scrollViewDidScroll(platform::ScrollView&) { markTabsScrolledOut(); }

void LMTabContainer::markTabsScrolledOut() {
    double shownFrom = _scrollView->contentOffset().x;
    for (const auto& item : data(currentMode()).tabItems) {
        const auto& tab = item->tab();
        // A tab outside the scroll view, such as the dragged one, has its frame in other
        // coordinates, so comparing it with the offset would mean nothing; it is marked as not
        // scrolled out.
        bool inStrip = tab->superview() == _scrollView;
        tab->setStartScrolledOut(inStrip && tab->frame().x() + LMTab::kTitleX < shownFrom);
    }
}

// The right shadow ends 5 points past the scroll view, under the add button that covers the last tab's right
// 10 points; the left one starts at the scroll view's left edge.
void LMTabContainer::placeShadows() {
    platform::Rect s = _scrollView->frame();
    _rightShadow->setFrame(
        platform::Rect(s.maxX() - kRightShadowWidth + 5, s.origin.y, kRightShadowWidth, s.height() - 1));
    _leftShadow->setFrame(platform::Rect(s.origin.x, s.origin.y, kLeftShadowWidth, s.height() - 1));
}

// Moves the private sign and the button but leaves the scroll view's frame alone. removeTabView()
// calls it inside its animation, after the list has shrunk, so the button slides to its place for
// the smaller count.
void LMTabContainer::updateAddButtonPosition() {
    double h = bounds().height();
    bool incognito = currentMode();
    double m = signWidth();
    _incognitoSignView->setHidden(!incognito);
    _incognitoSignView->setFrame(platform::Rect(0, std::floor((h - kTabHeight) / 2), m, kTabHeight));
    setAddButtonFrame(platform::Rect(addButtonX(data(incognito).tabItems.size()), std::floor((h - kAddButtonHeight) / 2),
                                     kAddButtonWidth, kAddButtonHeight));
}

void LMTabContainer::showShadow() {
    bool wide = _scrollView->contentSize().width > _scrollView->frame().width();
    _rightShadow->setHidden(!wide);
    _leftShadow->setHidden(!wide || !currentMode());
}

void LMTabContainer::reorganizeAllTabsForIncognito(bool incognito) {
    const Items& mine = data(incognito).tabItems;
    // A subview added later lies on top, so going from the last tab to the first leaves each tab
    // above its right neighbour. The selected tab is then raised above them all. The dragged tab
    // stays with its host.
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        if (*it != drag().item) _scrollView->addSubview((*it)->tab());
    for (const auto& other : data(!incognito).tabItems)
        if (other->tab()->superview() == _scrollView) other->tab()->removeFromSuperview();
    if (auto selected = selectedItem(incognito); selected && selected->tab()->superview() == _scrollView)
        _scrollView->bringSubviewToFront(selected->tab().get());
    markTabsScrolledOut();
}

void LMTabContainer::addTabToScrollView(const std::shared_ptr<LMTabItem>& item, bool animated) {
    bool incognito = currentMode();
    // A tab of the other mode is kept in its list only; reorganizeAllTabsForIncognito() puts its
    // view in when that mode is shown.
    if (item->incognito() != incognito) return;
    const Items& items = data(incognito).tabItems;
    double w = bounds().width(), h = bounds().height();
    _scrollView->setContentSize({items.size() * kTabStep + 25, _scrollView->contentSize().height});
    auto selected = selectedItem(incognito);
    auto left = leftTab(item), right = rightTab(item);
    const auto& tab = item->tab();
    // Fits the tab into the stacking order used by reorganizeAllTabsForIncognito(): below its left
    // neighbour or, failing that, above its right one. The selected tab can't serve as the mark,
    // since it is raised out of that order.
    if (left && left != selected && left->tab()->superview() == _scrollView)
        _scrollView->insertSubviewBelow(tab, left->tab().get());
    else if (right && right != selected && right->tab()->superview() == _scrollView)
        _scrollView->insertSubviewAbove(tab, right->tab().get());
    else
        _scrollView->addSubview(tab);
    if (selected && selected->tab()->superview() == _scrollView) _scrollView->bringSubviewToFront(selected->tab().get());
    long index = indexOf(items, item);
    // The new tab starts lower, at y = kTabHeight, and placeTabs() lifts it to its slot. This
    // start frame is set before the animation begins, otherwise the jump to it would be animated
    // too.
    tab->setFrame(platform::Rect(index * kTabStep, kTabHeight, kTabWidth, kTabHeight));
    if (animated) {
        platform::ViewAnimation::beginAnimations("");
        platform::ViewAnimation::setAnimationDuration(0.3);
    }
    placeTabs(items);
    double m = signWidth();
    // The subtraction is sound because the callers have already put the item into the list, so the
    // size is at least 1.
    double l = m + (items.size() - 1) * kTabStep + kTabWidth - 10;
    _scrollView->setScrollEnabled(l > w - kAddButtonWidth);
    double x = std::min(l, w - kAddButtonWidth);
    setAddButtonFrame(platform::Rect(x, std::floor((h - kAddButtonHeight) / 2), kAddButtonWidth, kAddButtonHeight));
    _scrollView->setFrame(platform::Rect(m, 0, x + 10 - m, h));
    placeShadows();
    if (animated) platform::ViewAnimation::commitAnimations();
    showShadow();
    markTabsScrolledOut();
}

void LMTabContainer::removeTabView(const std::shared_ptr<LMTabItem>& item, const Items& before) {
    const auto& tab = item->tab();
    // Nothing to animate for a tab of the mode that isn't shown, or for one lifted out by a drag.
    if (tab->superview() != _scrollView) return;
    long removed = indexOf(before, item);
    double offset = _scrollView->contentOffset().x;
    const auto& last = before.back();
    // Chooses the side that closes the gap. Tabs on the right move left if the row runs past the
    // visible edge or isn't scrolled; otherwise those on the left move right. With offset 100, a
    // view of 400 and a last tab ending at 520, 420 exceeds 400, so the right side moves.
    bool fromRight = last->tab()->frame().maxX() - offset > _scrollView->frame().width() || offset <= 0;
    std::weak_ptr<platform::View> weak = sharedView();
    std::weak_ptr<platform::View> weakTab = tab;
    platform::ViewAnimation::animateWithDuration(
        0.3,
        [&] {
            if (fromRight) {
                // Each tab takes the old frame of the one before it. Removing B from A B C D puts
                // C in B's frame and D in C's, so a frame must be read before it is overwritten.
                platform::Rect previous = tab->frame();
                for (std::size_t i = removed + 1; i < before.size(); ++i) {
                    platform::Rect mine = before[i]->tab()->frame();
                    before[i]->tab()->setFrame(previous);
                    previous = mine;
                }
            } else {
                double first = before.front()->tab()->frame().width();
                // Near the start of the strip the scroll view itself shifts as well. A first tab
                // 100 wide and an offset of 40 move it by -(100 - 40) + 25, that is 35 points to
                // the left.
                if (offset < first + 25) {
                    platform::Rect f = _scrollView->frame();
                    _scrollView->setFrame(platform::Rect(f.origin.x - (first - offset) + 25, f.origin.y, f.width(), f.height()));
                }
                platform::Rect next = tab->frame();
                for (long i = removed - 1; i >= 0; --i) {
                    platform::Rect mine = before[i]->tab()->frame();
                    before[i]->tab()->setFrame(next);
                    next = mine;
                }
            }
            platform::Rect f = tab->frame();
            tab->setFrame(platform::Rect(f.origin.x, f.origin.y + f.height(), f.width(), f.height()));
            updateAddButtonPosition();
        },
        [weak, weakTab](bool) {
            auto self = std::static_pointer_cast<LMTabContainer>(weak.lock());
            auto gone = weakTab.lock();
            if (!self) return;
            if (gone && gone->superview() == self->_scrollView) gone->removeFromSuperview();
            // Tabs that moved right now stand one slot beyond their index, and the scroll view may
            // be shifted. A layout at once sets all these frames from the list again.
            self->setNeedsLayout();
            self->layoutIfNeeded();
        });
}

// Takes a point in scroll view coordinates. The dragged tab is passed over so that a probe finds
// what lies beneath it, and where frames overlap the earlier tab in the list wins.
std::shared_ptr<LMTabItem> LMTabContainer::itemInPoint(platform::Point point) const {
    for (const auto& item : data(currentMode()).tabItems) {
        if (item == drag().item || item->tab()->superview() != _scrollView) continue;
        if (item->tab()->frame().containsPoint(point)) return item;
    }
    return nullptr;
}

void LMTabContainer::_scrollTabToVisible(const std::shared_ptr<LMTabItem>& item) {
    if (!item || item->incognito() != currentMode()) return;
    double offset = _scrollView->contentOffset().x;
    double W = _scrollView->bounds().width();
    platform::Rect f = item->tab()->frame();
    double target = offset;
    if (f.origin.x < offset) {
        auto left = leftTab(item);
        // Scrolls far enough to show half of the neighbour too. A left neighbour at 200 and 100
        // wide gives 250; on the other side, a right neighbour at 600 and 100 wide in a view of
        // 400 gives 600 + 50 - 400 = 250. An end tab without a neighbour is aligned with the edge.
        target = left ? left->tab()->frame().origin.x + left->tab()->frame().width() / 2 : f.origin.x;
    } else if (f.maxX() - offset > W) {
        auto right = rightTab(item);
        target = right ? right->tab()->frame().origin.x + right->tab()->frame().width() / 2 - W : f.maxX() - W;
    } else {
        return;
    }
    setScrollViewOffset({target, _scrollView->contentOffset().y}, true);
}

void LMTabContainer::onLMPrivacyModeChangedNotification(bool lastIncognito) {
    bool incognito = currentMode();
    reorganizeAllTabsForIncognito(incognito);
    if (lastIncognito != incognito) {
        // The mode has already changed, but the scroll view still has the geometry of the mode
        // just left. It must be saved under that mode before the lines below overwrite it.
        auto& left = data(lastIncognito);
        left.contentOffset = _scrollView->contentOffset();
        left.contentSize = _scrollView->contentSize();
        left.scrollViewFrame = _scrollView->frame();
        auto& now = data(incognito);
        // An empty frame means that none has been saved for this mode yet, so the present one
        // stays until the layout requested at the end.
        if (now.scrollViewFrame != platform::Rect()) _scrollView->setFrame(now.scrollViewFrame);
        _scrollView->setContentSize(now.contentSize);
        _scrollView->setContentOffset(now.contentOffset, false);
    }
    _rightShadow->setImage(shadowImage(incognito ? "mask_titlebar_incognito.png" : "mask_titlebar.png"));
    _leftShadow->setImage(shadowImage(incognito ? "mask_titlebar_left_incognito.png" : "mask_titlebar_left.png"));
    setNeedsLayout();
}

const std::shared_ptr<LMTabItem>& LMTabContainer::draggedItem() const { return drag().item; }

// Moves the neighbour into the free slot and makes its old place the new free slot. Dragging B
// right past C in A B C puts C in B's slot and turns the list into A C B, so the next event sees
// the new neighbours. The old frame must be read before the neighbour moves.
void LMTabContainer::swapDragged(const std::shared_ptr<LMTabItem>& neighbour) {
    auto& state = drag();
    platform::Rect old = neighbour->tab()->frame();
    platform::Rect slot = state.slot;
    platform::ViewAnimation::animateWithDuration(0.3, [&] { neighbour->tab()->setFrame(slot); });
    state.slot = old;
    auto& items = data(state.item->incognito()).tabItems;
    long a = indexOf(items, state.item), b = indexOf(items, neighbour);
    if (a >= 0 && b >= 0) std::swap(items[a], items[b]);
}

void LMTabContainer::onGesture(platform::GestureRecognizer& recognizer) {
    if (&recognizer != _longPress.get()) return;
    auto& state = drag();
    auto controller = LMViewController::sharedInstance();
    auto mainView = controller->mainView();
    switch (recognizer.state()) {
        case platform::GestureRecognizerState::Began: {
            auto item = itemInPoint(recognizer.locationInView(_scrollView.get()));
            // A press that hits no tab leaves the state empty, and the later steps of the same
            // gesture then do nothing.
            if (!item) return;
            state.slot = item->tab()->frame();
            LMTabHost::sharedInstance()->showTab(item, false);
            // Recorded after showTab(), because from here on placeTabs() and
            // reorganizeAllTabsForIncognito() skip this tab.
            state.item = item;
            platform::View* host = mainView ? static_cast<platform::View*>(mainView.get()) : this;
            state.lastPoint = recognizer.locationInView(host);
            // Converted while the tab is still in the strip, so that it keeps its place on screen
            // when it changes parent. On the main view it is no longer clipped by the scroll view.
            platform::Rect onHost = _scrollView->convertRectToView(item->tab()->frame(), host);
            item->tab()->removeFromSuperview();
            item->tab()->setFrame(onHost);
            host->addSubview(item->tab());
            for (const auto& other : data(item->incognito()).tabItems) other->tab()->shadow(other != item);
            controller->beginTabDrag();
            break;
        }
        case platform::GestureRecognizerState::Changed: {
            if (!state.item) return;
            platform::View* host = state.item->tab()->superview().get();
            if (!host) return;
            platform::Rect f = _scrollView->convertRectFromView(state.item->tab()->frame(), host);
            platform::Point mid{f.origin.x + f.width() / 2, f.origin.y + f.height() / 2};
            auto left = leftTab(state.item), right = rightTab(state.item);
            // A swap needs the dragged tab's centre to be more than about 25 points inside the
            // neighbour. If the left one spans 0 to 100, a centre at 70 probes 95 and swaps, while
            // 80 probes 105 and doesn't. This margin keeps small movements at the border from
            // swapping the two back and forth.
            if (auto probe = itemInPoint({mid.x + 25, mid.y}); probe && probe == left)
                swapDragged(left);
            else if (auto probe2 = itemInPoint({mid.x - 25, mid.y}); probe2 && probe2 == right)
                swapDragged(right);
            platform::Point point = recognizer.locationInView(host);
            platform::Rect t = state.item->tab()->frame();
            // Adds the finger's movement since the last event, horizontally only. Both points are
            // in host coordinates, so scrolling the strip underneath doesn't shift the tab.
            state.item->tab()->setFrame(platform::Rect(t.origin.x + point.x - state.lastPoint.x, t.origin.y, t.width(), t.height()));
            state.lastPoint = point;
            double offset = _scrollView->contentOffset().x;
            double W = _scrollView->frame().width();
            double leftEdge = _scrollView->convertRectFromView(state.item->tab()->frame(), host).origin.x;
            // At either edge the strip scrolls by one tab width per event. Content of 560 in a
            // view of 400 stops at 160, and the outer max keeps the offset at 0 when the content
            // is narrower than the view.
            if (leftEdge <= offset)
                offset = std::max(0.0, offset - kTabWidth);
            else if (leftEdge + kTabWidth >= offset + W)
                offset = std::max(0.0, std::min(offset + kTabWidth, _scrollView->contentSize().width - W));
            setScrollViewOffset({offset, 0}, true);
            break;
        }
        case platform::GestureRecognizerState::Ended:
        case platform::GestureRecognizerState::Cancelled: {
            if (!state.item) return;
            // Clearing the drag before the rest lets layout and hit testing treat the tab as an
            // ordinary one again.
            auto item = std::move(state.item);
            state.item.reset();
            for (const auto& other : data(item->incognito()).tabItems) other->tab()->shadow(false);
            if (auto host = item->tab()->superview()) {
                // Back to scroll view coordinates, so the final animation starts where the finger
                // let go and ends in the free slot left by the last swap.
                platform::Rect inStrip = _scrollView->convertRectFromView(item->tab()->frame(), host.get());
                item->tab()->removeFromSuperview();
                item->tab()->setFrame(inStrip);
            }
            _scrollView->addSubview(item->tab());
            platform::Rect slot = state.slot;
            platform::ViewAnimation::animateWithDuration(0.3, [&] { item->tab()->setFrame(slot); });
            // The swaps changed only the order in memory; the new order is saved once here, after
            // the drag, and also when the gesture is cancelled.
            LMTabHost::sharedInstance()->serializeAllTabs();
            controller->endTabDrag();
            setNeedsLayout();
            break;
        }
        default:
            break;
    }
}

}  // namespace browser
