/*
 * Shows a column of action cells above a menu button that folds and unfolds it, and lets the user
 * drag the menu, drop it on the other side edge and choose its cells in a popover. _isItemHidden
 * is the state the rest follows: images, layout and frames are derived from it, so it has to be
 * set before any of them is refreshed. Cells are rebuilt from the stored selection by
 * changePathMenuItem(), at creation and after each change in the popover. The saved height is that
 * of the button, not of the menu's frame, so it means the same place whether the menu is folded or
 * not.
 */
#include "browser/quickmenu/PathMenuView.h"

#include <algorithm>
#include <cmath>

#include "browser/quickmenu/PathShortKeyModel.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

constexpr const char* kFoldedNormal = "PathResources.bundle/Images/pathImages/path_menu_normal.png";
constexpr const char* kFoldedPressed = "PathResources.bundle/Images/pathImages/path_menu_pressed.png";
constexpr const char* kUnfoldedNormal =
    "PathResources.bundle/Images/pathImages/path_menu_selected_normal.png";
constexpr const char* kUnfoldedPressed =
    "PathResources.bundle/Images/pathImages/path_menu_selected_pressed.png";

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

}  // namespace

std::shared_ptr<PathMenuView> PathMenuView::create(const platform::Rect& frame) {
    auto menu = make<PathMenuView>(frame);
    auto image = platform::Image::imageNamed(kFoldedNormal);
    const platform::Size size = image ? image->size() : platform::Size{kWidth, PathMenuItem::kSize};
    // Centres the button horizontally and sets it on the lower edge of the frame; the layout pass
    // later gives it its final height.
    menu->_menuButton = platform::Button::create(platform::Rect(
        (frame.width() - size.width) / 2, frame.height() - size.height, size.width, size.height));
    menu->_menuButton->setBackgroundImage(image, platform::ControlStateNormal);
    // The button belongs to the menu and keeps the three handlers below, so they hold the menu
    // weakly; a strong pointer would keep both alive for good.
    std::weak_ptr<platform::View> weak = menu->sharedView();
    auto self = [weak] { return std::static_pointer_cast<PathMenuView>(weak.lock()); };
    menu->_menuButton->addGestureRecognizer(
        platform::PanGestureRecognizer::create([self](platform::GestureRecognizer& r) {
            if (auto m = self()) m->movePathMenu(r);
        }));
    menu->_menuButton->addGestureRecognizer(
        platform::LongPressGestureRecognizer::create([self](platform::GestureRecognizer& r) {
            if (auto m = self()) m->longPressPathMenu(r);
        }));
    menu->_menuButton->addTarget(
        menu.get(),
        [self](platform::Control&, platform::Event*) {
            if (auto m = self()) m->onClickMenuButton();
        },
        platform::ControlEventTouchUpInside);
    // The folded state and the button must both exist before the cells are built:
    // changePathMenuItem() reads the flag for the cells' opacity and position, and the button for
    // its height.
    menu->_isItemHidden = true;
    menu->addSubview(menu->_menuButton);
    menu->changePathMenuItem();
    menu->isAnimate_ = false;
    menu->changeMenuButton();
    return menu;
}

PathMenuView::~PathMenuView() {
    if (popoverController_) {
        // The delegate is cleared first, so that the dismissal does not call back into a menu that
        // is being destroyed.
        popoverController_->setDelegate({});
        popoverController_->dismissPopoverAnimated(false);
    }
}

// Asked afresh at each use, because the limit differs in full screen and the mode can change while
// the menu is showing.
double PathMenuView::minimumTop() {
    return LMPluginBridge::sharedInstance()->mainviewIsFullScreen() ? kFullScreenMinimumTop : kMinimumTop;
}

void PathMenuView::storeButtonTop(double top) {
    // The height is cut to whole points, so 312.7 is stored as 312.
    defaults()->setInteger(static_cast<std::int64_t>(top), kPathPositionYKey);
    defaults()->synchronize();
}

double PathMenuView::storedButtonTop() {
    return static_cast<double>(defaults()->integerForKey(kPathPositionYKey));
}

std::shared_ptr<PathMenuItem> PathMenuView::itemForKey(const std::string& key) const {
    for (const auto& item : _items)
        if (item->onlyKey() == key) return item;
    return nullptr;
}

void PathMenuView::removeItems() {
    // The parent view holds the cells as well, so clearing the list alone would leave them on the
    // screen.
    for (const auto& item : _items) item->removeFromSuperview();
    _items.clear();
}

void PathMenuView::changePathMenuItem() {
    // Cells left from an earlier column go first, so a rebuild never doubles them.
    removeItems();
    _items.reserve(10);
    // With no selection, or one that is not an array, the menu ends up with its button and no
    // cells.
    const platform::Value* selection = PathShortKeyModel::selectedPathShortKeys(false);
    const double alpha = _isItemHidden ? 0 : 1;
    if (selection && selection->isArray()) {
        for (std::size_t k = 0; k < selection->size(); ++k) {
            const platform::Value& entry = selection->at(k);
            // The column height is read before the new cell joins the list, so it is the place
            // right below the previous cell. Skipped entries leave no gap this way, which the loop
            // index k would. Folded cells all lie at 0, invisible.
            const double y = _isItemHidden ? 0 : columnHeight();
            auto item =
                PathMenuItem::create(platform::Rect(0, y, PathMenuItem::kSize, PathMenuItem::kSize), entry);
            if (!item) {
                // A damaged selection file must not take the menu down: the entry is left out.
                platform::log::warn("quick menu: entry {} names no action ({})",
                                    entry[kPathOnlyKey].stringValue(), entry[kPathSelector].stringValue());
                continue;
            }
            _items.push_back(item);
            item->setAlpha(alpha);
            addSubview(item);
        }
    }
    const platform::Rect f = frame();
    const double h = _menuButton->frame().height();
    const double height = columnHeight() + h;
    // The lower edge stays fixed and the menu grows upwards: with the edge at 500, five cells of
    // 43 and a button of 43, the height is 258 and the top 242. If that top would lie above the
    // minimum, the menu starts at the minimum and its lower edge moves down instead. A folded menu
    // keeps its frame, as its cells take no room.
    const double top = std::max(kRebuildMinimumTop, f.maxY() - height);
    if (!_isItemHidden) setFrame(platform::Rect(f.x(), top, f.width(), height));
    // The button's place depends on the number of cells, so it is laid out at once instead of in
    // the next pass.
    setNeedsLayout();
    layoutIfNeeded();
    // Freshly made buttons know nothing of the current page, so their enabled state is fetched
    // after each rebuild.
    updatePathItemStatus();
}

void PathMenuView::updatePathItemStatus() {
    platform::Value status = LMPluginBridge::sharedInstance()->updatePathItemsStatus();
    // Keys missing from the status leave their button as it was; only those the bridge reports are
    // changed.
    for (const auto& item : _items)
        if (const platform::Value* enabled = status.find(item->onlyKey()))
            item->button()->setEnabled(enabled->boolValue());
}

void PathMenuView::changeMenuButton() {
    _menuButton->setBackgroundImage(
        platform::Image::imageNamed(_isItemHidden ? kFoldedNormal : kUnfoldedNormal),
        platform::ControlStateNormal);
    _menuButton->setBackgroundImage(
        platform::Image::imageNamed(_isItemHidden ? kFoldedPressed : kUnfoldedPressed),
        platform::ControlStateHighlighted);
}

void PathMenuView::layoutSubviews() {
    platform::Rect b = _menuButton->frame();
    // Must agree with the frames set by the folding code, or a layout pass would move the button
    // away from where the animation put it.
    _menuButton->setFrame(platform::Rect(b.x(), _isItemHidden ? 0 : columnHeight(), b.width(), b.height()));
}

void PathMenuView::onClickMenuButton() {
    // The flag changes first, since the images and the animation both read it as the new state.
    _isItemHidden = !_isItemHidden;
    changePathMenuViewFrame();
}

void PathMenuView::changePathMenuViewFrame() {
    changeMenuButton();
    std::weak_ptr<platform::View> weak = sharedView();
    // The direction is fixed here, so the block works with the state of this tap even if the flag
    // changes later.
    const bool folding = _isItemHidden;
    platform::ViewAnimation::animateWithDuration(kFoldDuration, [weak, folding] {
        auto self = std::static_pointer_cast<PathMenuView>(weak.lock());
        if (!self) return;
        const platform::Rect f = self->frame();
        const platform::Rect button = self->_menuButton->frame();
        if (folding) {
            // The button stays where it is on the screen; the cells shrink into it.
            self->setFrame(platform::Rect(f.x(), f.y() + button.y(), f.width(), button.height()));
            self->_menuButton->setFrame(platform::Rect(button.x(), 0, button.width(), button.height()));
            const platform::Point centre = self->_menuButton->center();
            for (const auto& item : self->_items) {
                item->setCenter(centre);
                item->setAlpha(0);
            }
            return;
        }
        const double column = self->columnHeight(), height = button.height() + column;
        const double minimum = minimumTop();
        // Unfolding puts the column above the button: from 315 with a column of 215 the menu
        // starts at 100, and the button stays where it was. If the lower end would reach the
        // container's edge, the menu moves up until it just fits.
        double top = f.y() < minimum ? minimum : f.y() - column;
        if (auto container = self->superview(); container && top + height >= container->bounds().height())
            top = container->bounds().height() - height;
        // The whole column stays reachable: it never starts above the minimum top.
        top = std::max(top, minimum);
        self->setFrame(platform::Rect(f.x(), top, f.width(), height));
        self->_menuButton->setFrame(platform::Rect(button.x(), column, button.width(), button.height()));
        // The limits may have moved the button, so its new height is saved; top + column is where
        // it now stands in the container.
        self->storeButtonTop(top + column);
        for (std::size_t k = 0; k < self->_items.size(); ++k) {
            self->_items[k]->setFrame(platform::Rect(0, static_cast<double>(k) * PathMenuItem::kSize,
                                                     PathMenuItem::kSize, PathMenuItem::kSize));
            self->_items[k]->setAlpha(1);
        }
    });
}

void PathMenuView::setIsItemHidden(bool hidden) {
    // A call with the current state must do nothing, because the folding branch would otherwise
    // move a folded menu to the bottom of the main view.
    if (hidden == _isItemHidden) return;
    _isItemHidden = hidden;
    changeMenuButton();
    const platform::Rect f = frame();
    const platform::Rect button = _menuButton->frame();
    const double column = columnHeight();
    if (hidden) {
        auto main = LMPluginBridge::sharedInstance()->mainView();
        // Folding from code sets the button on the lower edge of the main view, at 557 for a
        // height of 600 and a button of 43, unlike a tap, which leaves it in place. Without a main
        // view the menu's own lower edge is used. Neither branch animates or saves the height.
        const double containerHeight = main ? main->bounds().height() : f.maxY();
        setFrame(platform::Rect(f.x(), containerHeight - button.height(), f.width(), button.height()));
        _menuButton->setFrame(platform::Rect(button.x(), 0, button.width(), button.height()));
    } else {
        // Like the tap, an unfolding keeps the whole column below the minimum top.
        const double top = std::max(f.y() - column, minimumTop());
        setFrame(platform::Rect(f.x(), top, f.width(), column + button.height()));
        _menuButton->setFrame(platform::Rect(button.x(), column, button.width(), button.height()));
    }
    // The cells get their column places even when folded and are hidden by opacity alone.
    for (std::size_t k = 0; k < _items.size(); ++k) {
        _items[k]->setAlpha(hidden ? 0 : 1);
        _items[k]->setFrame(platform::Rect(0, static_cast<double>(k) * PathMenuItem::kSize,
                                           PathMenuItem::kSize, PathMenuItem::kSize));
    }
}

void PathMenuView::changeFrame() {
    const platform::Rect f = frame();
    const double minimum = minimumTop();
    // Only pushes the menu down to the current limit; a menu already below it stays where it is,
    // also when the limit becomes smaller.
    if (f.y() < minimum) setFrame(platform::Rect(f.x(), minimum, f.width(), f.height()));
}

void PathMenuView::movePathMenu(platform::GestureRecognizer& recognizer) {
    auto& pan = static_cast<platform::PanGestureRecognizer&>(recognizer);
    const auto state = pan.state();
    if (state == platform::GestureRecognizerState::Began) {
        // The pan reports its distance from the start of the gesture, so each move is added to
        // this origin. Adding it to the current frame would count earlier moves again.
        _startPoint = frame().origin;
        return;
    }
    auto container = superview();
    if (!container) return;
    const platform::Point t = pan.translationInView(this);
    const platform::Rect f = frame();
    if (state == platform::GestureRecognizerState::Changed) {
        // Only the height follows the finger: from 300, a pan of -50 puts the menu at 250. The
        // lower limit is applied last, so it wins when the menu does not fit between the two.
        // Sideways movement counts only once the finger lifts.
        double top = std::max(minimumTop(), _startPoint.y + t.y);
        top = std::min(top, container->bounds().height() - f.height());
        setFrame(platform::Rect(f.x(), top, f.width(), f.height()));
        // Adds the button's offset inside the menu, which is 0 when folded and the column height
        // when unfolded, so the saved value is the button's own height.
        storeButtonTop(top + _menuButton->frame().y());
        return;
    }
    if (state != platform::GestureRecognizerState::Ended &&
        state != platform::GestureRecognizerState::Cancelled &&
        state != platform::GestureRecognizerState::Failed)
        return;
    platform::Rect target = f;
    // A sideways pan that is long enough moves the menu to that edge and saves the side, 0 for
    // left and 1 for right; a shorter one keeps the current edge. The resizing mask changes with
    // the side so that the menu stays on its edge when the container's width changes.
    if (t.x <= -kSlideDistance) {
        target.origin.x = 0;
        defaults()->setInteger(0, kPathLocationKey);
        setAutoresizingMask(kLeftSideMask);
    } else if (t.x > kSlideDistance) {
        target.origin.x = std::ceil(container->bounds().width() - f.width());
        defaults()->setInteger(1, kPathLocationKey);
        setAutoresizingMask(kRightSideMask);
    }
    defaults()->synchronize();
    // While an earlier slide still runs and the menu ends at the x it started from, the frame is
    // set directly, without starting a second animation. The flag is raised inside the animation
    // block and cleared on completion.
    if (isAnimate_ && target.x() == _startPoint.x) {
        setFrame(target);
        return;
    }
    std::weak_ptr<platform::View> weak = sharedView();
    platform::ViewAnimation::animateWithDuration(
        kFoldDuration,
        [weak, target] {
            if (auto self = std::static_pointer_cast<PathMenuView>(weak.lock())) {
                self->isAnimate_ = true;
                self->setFrame(target);
            }
        },
        [weak](bool) {
            if (auto self = std::static_pointer_cast<PathMenuView>(weak.lock())) self->isAnimate_ = false;
        });
}

// The cap sizes and background margins go with the pictures named here, so a new picture needs its
// numbers checked as well.
PVPopoverContainerViewProperties PathMenuView::popoverProperties() {
    PVPopoverContainerViewProperties p;
    p.leftBgMargin = 12;
    p.rightBgMargin = 14;
    p.topBgMargin = 23;
    p.bottomBgMargin = 13;
    p.leftBgCapSize = 67;
    p.topBgCapSize = 67;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.leftContentMargin = 1;
    p.rightContentMargin = 1;
    p.topContentMargin = -3;
    p.bottomContentMargin = 1;
    p.upArrowImageName = "Popover_resource.bundle/popover_bg_arrow.png";
    p.downArrowImageName = "Popover_resource.bundle/popover_bg_arrow_down.png";
    p.leftArrowImageName = "Popover_resource.bundle/popover_bg_arrow_left.png";
    p.rightArrowImageName = "Popover_resource.bundle/popover_bg_arrow_right.png";
    p.allowCustomization = true;
    p.arrowMargin = 12;
    return p;
}

void PathMenuView::longPressPathMenu(platform::GestureRecognizer& recognizer) {
    // One press reports several states, and only the first opens the popover. A popover still held
    // in popoverController_ blocks another one, so that member has to be reset on dismissal or the
    // settings could not be opened again.
    if (recognizer.state() != platform::GestureRecognizerState::Began || popoverController_) return;
    auto controller = PathShortKeySettingsViewController::create();
    auto self = std::static_pointer_cast<PathMenuView>(sharedView());
    controller->setDelegate(std::static_pointer_cast<PathShortKeySettingsDelegate>(self));
    popoverController_ = PVPopoverController::create(controller);
    popoverController_->setContainerViewProperties(
        std::make_shared<PVPopoverContainerViewProperties>(popoverProperties()));
    popoverController_->setPopoverContentSize({kPopoverWidth, kPopoverHeight});
    // The menu is the delegate of both objects: the settings controller reports a new selection,
    // the popover its dismissal.
    popoverController_->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(self));
    // Arrows to the left or the right (4 | 8).
    popoverController_->presentPopoverFromSubView(*_menuButton, 12, true);
}

void PathMenuView::popoverControllerDidDismissPopover(PVPopoverController& controller) {
    controller.setDelegate({});
    // Only the current popover is released, so a late report from another one cannot drop it. The
    // reset comes last because it may destroy the object that controller refers to.
    if (&controller == popoverController_.get()) popoverController_.reset();
}

void PathMenuView::changeSelectedShortKeys(PathShortKeySettingsViewController&) {
    removeItems();
    // A new selection leaves the menu unfolded. The flag has to change before the rebuild, so that
    // the cells are made visible and stacked and the frame grows upwards to hold them: a folded
    // menu with its lower edge at 500 keeps that edge.
    _isItemHidden = false;
    changeMenuButton();
    changePathMenuItem();
}

}  // namespace browser
