/*
 * Builds the quick-link grid and handles taps, drags and deletes on its cells. Link cells stand in
 * the order of _shortcuts and the add cell comes last, so a cell's index is also its link's index;
 * tap, drag and delete all rely on this. A cell highlights its icon on touch and reports to the
 * grid, which owns the edit state. Drags and deletes change the cells and the array first and tell
 * NavDataManager afterwards; navDataChanged then compares counts to see what still differs.
 * releaseResource undoes the registration with the store that initWithFrame makes.
 */
#include "browser/startpage/ShortcutView.h"

#include <algorithm>
#include <cmath>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/startpage/GlossyIcon.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

constexpr int kStatisticsModule = 13;
constexpr double kMoveDuration = 0.5, kMoveStep = 0.1, kSettleDuration = 0.2, kDeleteSlide = 0.2;
const std::string kImages = "StartViewResources.bundle/Images/";

}  // namespace

// ---- ShortcutButton ----

std::shared_ptr<ShortcutButton> ShortcutButton::initWithType(int type) {
    // The type is stored before build() runs, because build() reads it to choose the add icon and
    // text.
    auto cell = platform::View::make<ShortcutButton>({0, 0, kWidth, kHeight});
    cell->_type = type;
    cell->build();
    return cell;
}

void ShortcutButton::build() {
    // Only the icon goes inside _contentView, so the 0.92 scale of edit mode shrinks the icon
    // while the badge and title keep their size.
    _contentView = platform::View::create({10, 10, 68, 72});
    _deleteButton = platform::Button::create();
    auto badge = platform::Image::imageNamed(kImages + "Delete.png");
    _deleteButton->setImage(badge, platform::ControlStateNormal);
    // Without the badge image the button falls back to 30 by 30, so it still has an area to touch.
    _deleteButton->setFrame({0, 0, badge ? badge->size().width : 30, badge ? badge->size().height : 30});
    _deleteButton->setHidden(true);
    _deleteButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { onDeleteButtonClick(); },
        platform::ControlEventTouchUpInside);
    // The title starts at y = 89, the cell's width used as an offset, and its height of 20 ends it
    // exactly at the cell height of 109.
    _label = platform::Label::create({0, kWidth, kWidth, 20});
    _label->setTextAlignment(platform::TextAlignment::Center);
    _label->setFont(platform::Font::systemFontOfSize(16));
    _label->setTextColor(platform::Color::rgb255(50, 50, 50));
    _label->setBackgroundColor(platform::Color::clearColor());
    // Not added as a subview here: it serves as a renderer, and showRendering() puts its output
    // into _iconView.
    _glossyIcon = platform::View::make<GlossyIcon>({0, 0, 68, 72});
    _iconView = platform::ImageView::create({0, 0, 68, 72});
    // setIconImage() uses both _glossyIcon and _iconView, so this block has to follow their
    // creation.
    if (_type == kAdd) {
        setIconImage(platform::Image::imageNamed(kImages + "index_icon_add.png"));
        _label->setText(platform::Bundle::mainBundle()->localizedStringForKey("KLNewStart_addLink"));
    }
    setType(_type);
    _contentView->addSubview(_iconView);
    addSubview(_contentView);
    // Added after _contentView so that the badge at (0, 0) lies over the icon's corner, which
    // begins at (10, 10).
    addSubview(_deleteButton);
    addSubview(_label);
}

// The add cell hides its label, so the text build() gives it is held but not drawn.
void ShortcutButton::setType(int type) {
    _type = type;
    _label->setHidden(type == kAdd);
}

void ShortcutButton::setIconImage(std::shared_ptr<platform::Image> image) {
    _iconImage = image;
    _glossyIcon->setIconImage(std::move(image));
    showRendering();
}

void ShortcutButton::setTitle(const std::string& title) { _label->setText(title); }

// Has to run after a change to the image or the selected state of _glossyIcon, since _iconView
// shows the result of an earlier render and does not follow by itself.
void ShortcutButton::showRendering() { _iconView->setImage(_glossyIcon->getRenderImage()); }

void ShortcutButton::changeEditMode(bool editing) {
    if (editing) {
        if (_editing) return;
        _editing = true;
        auto content = _contentView;
        // Held weakly, so a cell deleted while it shrinks is not kept alive by the completion.
        std::weak_ptr<ShortcutButton> weak = std::static_pointer_cast<ShortcutButton>(sharedView());
        platform::ViewAnimation::animateWithDuration(
            0.3, [content] { content->setTransform(platform::AffineTransform::scale(0.92, 0.92)); },
            [weak](bool) {
                auto self = weak.lock();
                // The badge shows only if edit mode was not left while the cell shrank.
                if (self && self->_editing) self->_deleteButton->setHidden(false);
            });
    } else {
        _editing = false;
        _deleteButton->setHidden(true);
        auto content = _contentView;
        platform::ViewAnimation::animateWithDuration(
            0.3, [content] { content->setTransform(platform::AffineTransform::identity()); });
    }
}

void ShortcutButton::onDeleteButtonClick() {
    if (_delegate) _delegate->onDeleteButtonClicked(*this);
}

void ShortcutButton::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesBegan(touches, event);  // the grid follows drags
    _glossyIcon->setSelected(true);
    showRendering();
    if (_delegate) _delegate->shortcutButtonTouchDown(*this);
}

void ShortcutButton::touchesMoved(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesMoved(touches, event);
}

// The event is passed on before the tap is reported, so that ShortcutView::touchesEnded still
// finds _isMove set and can settle a dragged cell; shortcutButtonTapped clears that flag in edit
// mode.
void ShortcutButton::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    // The delegate may remove this cell.
    auto keep = sharedView();
    platform::View::touchesEnded(touches, event);
    _glossyIcon->setSelected(false);
    showRendering();
    if (_delegate) _delegate->shortcutButtonTapped(*this);
}

// Only the unselected icon is restored. The delegate is not told, so a cancelled touch never
// counts as a tap.
void ShortcutButton::touchesCancelled(const platform::TouchSet&, platform::Event*) {
    _glossyIcon->setSelected(false);
    showRendering();
}

// ---- ShortcutView ----

ShortcutView::~ShortcutView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    // Cells hold the grid as a raw pointer and can outlive it, for instance inside a running
    // animation block, so the pointer is cleared here.
    for (auto& button : _buttons) button->setDelegate(nullptr);
}

void ShortcutView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto manager = NavDataManager::getInstance();
    manager->addDelegate(std::static_pointer_cast<ShortcutView>(sharedView()));
    _registered = true;
    _shortcuts = manager->getNavData(kQuickLinkCategory)["content"];
    // Content that is absent or of another type becomes an empty array, which leaves a grid with
    // just the add cell and lets later code index and erase without checking the type again.
    if (!_shortcuts.isArray()) _shortcuts = platform::Value::array();
    buttonsShouldChange();
    auto center = platform::NotificationCenter::defaultCenter();
    // The observers capture the grid weakly so that the notification center does not keep it
    // alive. Passing this as the owner lets the destructor remove both at once.
    std::weak_ptr<ShortcutView> weak = std::static_pointer_cast<ShortcutView>(sharedView());
    for (const char* name : {"SnapShotCreatedNotification", "QuickLinkChannelUpdateNotification"})
        center->addObserver(
            name, nullptr,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->buttonsShouldChange();
            },
            this);
}

void ShortcutView::releaseResource() {
    // The flag turns a second call into a no-op.
    if (!_registered) return;
    _registered = false;
    NavDataManager::getInstance()->removeDelegate(std::static_pointer_cast<ShortcutView>(sharedView()));
}

// Each source is tried in turn, and an image that fails to load falls through to the next one. A
// link whose named icon is found nowhere can therefore still show the snapshot of its page.
std::shared_ptr<platform::Image> ShortcutView::iconForLink(const platform::Value& link) {
    std::string img = link["img"].stringValue();
    if (!img.empty()) {
        if (auto image = platform::Image::imageNamed(kImages + "QuickLinkIcons/" + img)) return image;
        std::string folder = LMPluginStartView::updateChannelIconPath();
        if (!folder.empty())
            if (auto image = platform::Image::imageWithContentsOfFile(folder + "/" + img)) return image;
    }
    if (auto url = platform::URL::URLWithString(link["url"].stringValue())) {
        std::string snapshot = LMPluginBridge::sharedInstance()->getSnapshotImagePathForUrl(*url);
        if (!snapshot.empty())
            if (auto image = platform::Image::imageWithContentsOfFile(snapshot)) return image;
    }
    return platform::Image::imageNamed("QuickLink_default_icon.png");
}

std::shared_ptr<ShortcutButton> ShortcutView::makeLinkCell(const platform::Value& link) {
    auto cell = ShortcutButton::initWithType(ShortcutButton::kLink);
    cell->setDelegate(this);
    // The grid owns the cell and the cell owns the recognizer, so a strong capture here would form
    // a cycle and the grid would never be destroyed.
    std::weak_ptr<ShortcutView> weak = std::static_pointer_cast<ShortcutView>(sharedView());
    cell->addGestureRecognizer(
        platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& recognizer) {
            if (auto self = weak.lock())
                self->handleLongGesture(static_cast<platform::LongPressGestureRecognizer&>(recognizer));
        }));
    cell->setIconImage(iconForLink(link));
    cell->setTitle(link["title"].stringValue());
    return cell;
}

// Rebuilds every cell from _shortcuts. It does not read the store again, so the array must be
// current before the call.
void ShortcutView::buttonsShouldChange() {
    for (auto& button : _buttons) {
        // An old cell may still be held by an animation; without a delegate it can no longer call
        // back into the grid.
        button->setDelegate(nullptr);
        button->removeFromSuperview();
    }
    _buttons.clear();
    _buttons.reserve(kMaxCells + 1);
    _selectedButton.reset();
    for (std::size_t i = 0; i < _shortcuts.size(); ++i) {
        auto cell = makeLinkCell(_shortcuts.at(i));
        addSubview(cell);
        _buttons.push_back(cell);
    }
    auto add = ShortcutButton::initWithType(ShortcutButton::kAdd);
    add->setDelegate(this);
    addSubview(add);
    _buttons.push_back(add);
    requestLayout();
}

void ShortcutView::requestLayout() {
    setNeedsLayout();
    // The superview is marked too, since a change in the number of cells can change the row count
    // and with it the height adjustFrame() computes.
    if (auto parent = superview()) parent->setNeedsLayout();
}

// Rounds up to whole rows: 7 cells give 13 / 7 = 1, 8 cells give 14 / 7 = 2. Fifteen cells would
// give 3, which the cap brings back to 2. The add cell is counted as well.
int ShortcutView::rowCount() const {
    int cells = static_cast<int>(_buttons.size());
    return std::min(kMaxRows, (cells + kColumns - 1) / kColumns);
}

// With 8 cells and a rectangle height of 20 the grid becomes 2 * 109 + 20 = 238 high.
// layoutSubviews() recovers the same gap of 20 from that height.
void ShortcutView::adjustFrame(const platform::Rect& rect) {
    int rows = rowCount();
    double height = rows * ShortcutButton::kHeight + (rows - 1) * rect.height();
    setFrame({rect.origin.x, rect.origin.y, rect.width(), height});
}

void ShortcutView::layoutSubviews() {
    if (_buttons.empty()) return;
    double w = _buttons[0]->frame().width(), h = _buttons[0]->frame().height();
    int rows = rowCount();
    // A single row has no gap, and the test also avoids dividing by rows - 1 = 0.
    double rowGap = rows == 1 ? 0 : (bounds().height() - rows * h) / (rows - 1);
    double columnGap = (bounds().width() - kColumns * w) / (kColumns - 1);
    double x = 0, y = 0;
    std::size_t shown = std::min(_buttons.size(), kMaxCells);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0 && i % kColumns == 0) {
            x = 0;
            y = std::trunc(y + h + rowGap);
        } else if (i > 0) {
            // Positions are cut to whole numbers at each step. At a width of 700 the gap is (700 -
            // 623) / 6 = 12.83, so x runs 0, 101, 202.
            x = std::trunc(x + w + columnGap);
        }
        _buttons[i]->setFrame({x, y, w, h});
    }
    // A fifteenth cell (the add cell beside 14 links) waits hidden in the fourteenth's place.
    if (_buttons.size() > kMaxCells) {
        _buttons[kMaxCells]->setFrame(_buttons[kMaxCells - 1]->frame());
        _buttons[kMaxCells]->setHidden(true);
    }
}

void ShortcutView::handleLongGesture(platform::LongPressGestureRecognizer& recognizer) {
    // Once edit mode is on, further state changes of the same press do nothing.
    if (recognizer.state() == platform::GestureRecognizerState::Cancelled || _isEdit) return;
    bool editable = std::ranges::any_of(_buttons, [](const auto& b) { return b->supportEditMode(); });
    if (editable) enterEditMode();
}

void ShortcutView::enterEditMode() {
    _isEdit = true;
    for (auto& button : _buttons)
        if (button->supportEditMode()) button->changeEditMode(true);
    if (auto d = delegate()) d->beginMonitorForCancelEdit();
}

void ShortcutView::exitEditMode() {
    // hitTest() calls this for any point outside the visible cells, so it must do nothing when the
    // grid is not being edited; otherwise the delegate would get an end call without a begin.
    if (!_isEdit) return;
    _isEdit = false;
    _isMove = false;
    _selectedButton.reset();
    for (auto& button : _buttons)
        if (button->supportEditMode()) button->changeEditMode(false);
    if (auto d = delegate()) d->endMonitorForCancelEdit();
    setNeedsLayout();
}

void ShortcutView::exitDeleteState() { exitEditMode(); }

// All four comparisons are strict, so a point exactly on an edge counts as outside.
bool ShortcutView::isPointInRect(platform::Point point, const platform::Rect& rect) {
    return point.x > rect.minX() && point.x < rect.maxX() && point.y > rect.minY() && point.y < rect.maxY();
}

bool ShortcutView::canExitDeleteState(platform::Point windowPoint) {
    // A grid without width has no inside to test, so it never holds up leaving edit mode.
    if (bounds().width() <= 0) return true;
    return !isPointInRect(convertPointFromView(windowPoint, nullptr), bounds());
}

// Besides finding the view, this ends edit mode when the point falls in a gap or outside the grid.
// Hidden cells do not count, so the place of a hidden add cell belongs to the fourteenth link
// alone.
std::shared_ptr<platform::View> ShortcutView::hitTest(platform::Point p, platform::Event* event) {
    bool inCell = std::ranges::any_of(
        _buttons, [&](const auto& b) { return !b->isHidden() && b->frame().containsPoint(p); });
    if (!inCell) exitEditMode();
    return platform::View::hitTest(p, event);
}

int ShortcutView::indexOf(const ShortcutButton& button) const {
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        if (_buttons[i].get() == &button) return static_cast<int>(i);
    return -1;
}

void ShortcutView::shortcutButtonTouchDown(ShortcutButton& button) {
    if (!_isEdit) return;
    // Both start at the cell's own centre, so a drag that displaces no other cell settles back
    // where it began.
    _startFrom = _moveTo = button.center();
    int index = indexOf(button);
    if (index < 0) return;
    _selectedButton = _buttons[static_cast<std::size_t>(index)];
    bringSubviewToFront(&button);
}

void ShortcutView::touchesMoved(const platform::TouchSet& touches, platform::Event*) {
    if (!_isEdit || !_selectedButton || _selectedButton->type() == ShortcutButton::kAdd) return;
    _isMove = true;
    for (const auto& touch : touches) {
        platform::Point location = touch->locationInView(this);
        _selectedButton->setCenter(location);
        int k = indexOf(*_selectedButton);
        int j = -1;
        for (std::size_t i = 0; i < _buttons.size(); ++i) {
            const auto& cell = _buttons[i];
            // The add cell is not a drop target, which keeps it last and keeps cell and link
            // indexes equal.
            if (cell == _selectedButton || cell->type() != ShortcutButton::kLink) continue;
            if (isPointInRect(location, cell->frame())) {
                j = static_cast<int>(i);
                break;
            }
        }
        if (j < 0 || k < 0) continue;
        _moveTo = _buttons[static_cast<std::size_t>(j)]->center();
        // The cells between the old and new place each take over their neighbour's centre.
        // Dragging index 4 onto index 1 moves cell 3 to the centre stored in _startFrom, cell 2 to
        // where 3 was and cell 1 to where 2 was, with delays of 0, 0.1 and 0.2.
        platform::Point p = _startFrom;
        int step = j < k ? -1 : 1;
        int m = 0;
        for (int i = k + step; i != j + step; i += step, ++m) {
            auto cell = _buttons[static_cast<std::size_t>(i)];
            platform::Point former = cell->center();
            platform::ViewAnimation::animateWithDuration(kMoveDuration, kMoveStep * m,
                                                         platform::ViewAnimationOptionCurveLinear,
                                                         [cell, p] { cell->setCenter(p); }, {});
            p = former;
        }
        // The vacated place is now the dragged cell's own slot, from which the next swap in the
        // same drag starts.
        _startFrom = _moveTo;
        auto moved = _buttons[static_cast<std::size_t>(k)];
        _buttons.erase(_buttons.begin() + k);
        // Inserting at j after the erase is right in both directions: for j > k the cells behind k
        // have moved down by one, so the cell still ends up at index j.
        _buttons.insert(_buttons.begin() + j, moved);
        // The links follow the cells, so a tap or a delete acts on the link the cell shows, and the
        // new order is kept.
        auto* links = _shortcuts.arrayValue();
        platform::Value link = std::move((*links)[static_cast<std::size_t>(k)]);
        links->erase(links->begin() + k);
        links->insert(links->begin() + j, std::move(link));
        NavDataManager::getInstance()->moveNavDataFromIndex(k, j, kQuickLinkCategory);
    }
}

void ShortcutView::touchesEnded(const platform::TouchSet&, platform::Event*) {
    if (!_isMove || !_selectedButton) return;
    auto cell = _selectedButton;
    // The finger may have let go anywhere over the grid, so the cell is eased into the slot
    // recorded by the last swap.
    platform::Point target = _moveTo;
    std::weak_ptr<ShortcutView> weak = std::static_pointer_cast<ShortcutView>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        kSettleDuration, [cell, target] { cell->setCenter(target); },
        [weak](bool) {
            if (auto self = weak.lock()) self->_isMove = false;
        });
}

void ShortcutView::shortcutButtonTapped(ShortcutButton& button) {
    if (button.type() == ShortcutButton::kAdd) {
        if (auto d = delegate()) {
            ModuleOperationStatistics::getInstance()->operationStatistics(kStatisticsModule, 1, 0);
            d->showQuickLinkAddViewWithEditState(_isEdit);
        }
        return;
    }
    // In edit mode a tap or the end of a drag must not open the link.
    if (_isEdit) {
        _isMove = false;
        return;
    }
    if (_isMove) return;
    ModuleOperationStatistics::getInstance()->operationStatistics(kStatisticsModule, 2, 0);
    int index = indexOf(button);
    if (index < 0 || static_cast<std::size_t>(index) >= _shortcuts.size()) return;
    std::string url = _shortcuts.at(static_cast<std::size_t>(index))["url"].stringValue();
    if (auto d = delegate()) d->openShortcutURL(url);
}

void ShortcutView::onDeleteButtonClicked(ShortcutButton& button) {
    ModuleOperationStatistics::getInstance()->operationStatistics(kStatisticsModule, 3, 0);
    int index = indexOf(button);
    if (index < 0 || static_cast<std::size_t>(index) >= _shortcuts.size()) return;
    auto k = static_cast<std::size_t>(index);
    // Copied before the erase below, because the store still needs the link to know what to
    // delete.
    platform::Value link = _shortcuts.at(k);
    // The list follows the cells at once, so a second delete before the store's notice acts on the link
    // its cell shows.
    auto* links = _shortcuts.arrayValue();
    links->erase(links->begin() + index);
    // The cell goes before the store is told. With five links, one delete leaves four entries and
    // four link cells, so a notice bringing four links finds equal counts and removes nothing
    // more.
    animateOnDeleteButton(k);
    NavDataManager::getInstance()->deleteNavData(link, kQuickLinkCategory);
}

// Closes the hole left by one cell: each following cell slides to the centre its predecessor had.
// The caller has already removed the link from _shortcuts.
void ShortcutView::animateOnDeleteButton(std::size_t index) {
    if (index >= _buttons.size()) return;
    auto removed = _buttons[index];
    platform::Point p = removed->center();
    removed->setDelegate(nullptr);
    removed->removeFromSuperview();
    _buttons.erase(_buttons.begin() + static_cast<long>(index));
    if (_selectedButton == removed) _selectedButton.reset();
    std::weak_ptr<ShortcutView> weak = std::static_pointer_cast<ShortcutView>(sharedView());
    auto finish = [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->requestLayout();
        // Going from 15 cells to 14 frees a place for the add cell, which layoutSubviews() had
        // hidden.
        if (self->_buttons.size() == kMaxCells) self->_buttons.back()->setHidden(false);
        // Only the add cell is left, so there is nothing more to edit.
        if (self->_buttons.size() == 1) self->exitEditMode();
    };
    for (std::size_t i = index; i < _buttons.size(); ++i) {
        auto cell = _buttons[i];
        platform::Point former = cell->center();
        // The completion is attached to one slide only, so the layout runs once. Deleting a link
        // always leaves at least the add cell behind it to carry it.
        bool last = i + 1 == _buttons.size();
        platform::ViewAnimation::animateWithDuration(
            kDeleteSlide, 0, platform::ViewAnimationOptionCurveLinear, [cell, p] { cell->setCenter(p); },
            last ? platform::ViewAnimation::Completion(finish) : platform::ViewAnimation::Completion());
        p = former;
    }
}

void ShortcutView::navDataChanged(NavDataManager& manager, int category) {
    if (category != kQuickLinkCategory) return;
    platform::Value old = _shortcuts;
    _shortcuts = manager.getNavData(kQuickLinkCategory)["content"];
    if (!_shortcuts.isArray()) _shortcuts = platform::Value::array();
    // The add cell has no link and is left out of the count.
    std::size_t linkCells = _buttons.empty() ? 0 : _buttons.size() - 1;
    if (_shortcuts.size() > linkCells) {
        // The first link without a cell: when several links were added before the first notice, each
        // notice then adds the next one rather than the last link again.
        auto cell = makeLinkCell(_shortcuts.at(linkCells));
        addSubview(cell);
        // Inserted in front of the add cell, which has to stay last.
        _buttons.insert(_buttons.end() - 1, cell);
        requestLayout();
    } else if (_shortcuts.size() < linkCells) {
        // The removed link is taken to be at the first title that differs. Going from A, B, C to
        // A, C the titles differ at index 1; going to A, B none differ, so the index stays at 2,
        // the old last cell.
        std::size_t at = _shortcuts.size();
        for (std::size_t i = 0; i < _shortcuts.size() && i < old.size(); ++i)
            if (old.at(i)["title"].stringValue() != _shortcuts.at(i)["title"].stringValue()) {
                at = i;
                break;
            }
        animateOnDeleteButton(at);
    }
}

}  // namespace browser
