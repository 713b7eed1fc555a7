/*
 * Builds a popover menu from titled entries and passes the choice back to a delegate. Entries
 * gathered by addButtonWithTitle go to a list controller when showFromRect runs; the controller
 * turns them into stacked buttons while its view loads, and the popover takes its size from the
 * result. A tap travels from the button through the controller to the sheet, which tells its own
 * delegate and then dismisses the popover. The sheet holds a reference to itself from presentation
 * until cleanUp, so a caller may drop its own pointer meanwhile.
 */
#include "browser/popover/WWActionSheet.h"

#include <algorithm>

#include "browser/shell/categories/ColorHex.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

using namespace platform;

std::shared_ptr<WWActionSheetCell> WWActionSheetCell::cellWithItem(
    std::shared_ptr<WWActionSheetCellItem> item) {
    auto cell = make<WWActionSheetCell>(Rect(0, 0, kWidth, kHeight));
    cell->setBackgroundColor(Color::clearColor());
    cell->setTitle(item->title, ControlStateNormal);
    cell->setTitleColor(Color::blackColor(), ControlStateNormal);
    cell->setTitleColor(ColorHex::colorForHex("6ab7f6"), ControlStateHighlighted);
    cell->setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
    cell->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    if (item->icon_normal) {
        cell->setImage(item->icon_normal, ControlStateNormal);
        cell->setImageEdgeInsets({0, 20, 0, 200});
        cell->setTitleEdgeInsets({0, 50, 0, 0});
        cell->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    }
    if (item->icon_highlighted) cell->setImage(item->icon_highlighted, ControlStateHighlighted);
    // Moved last, since the title and icons are read through item above. bindingItem() later gives
    // the click handler the entry behind the tapped cell.
    cell->_item = std::move(item);
    return cell;
}

std::shared_ptr<WWActionSheetViewController> WWActionSheetViewController::create(
    std::vector<std::shared_ptr<WWActionSheetCellItem>> items) {
    auto controller = make<WWActionSheetViewController>();
    controller->_items = std::move(items);
    return controller;
}

// The size is right only because viewDidLoad sets the frame from the entries, so these must be in
// place before the first call.
Size WWActionSheetViewController::contentSize() { return view()->frame().size; }

std::shared_ptr<ImageView> WWActionSheetViewController::separatorLineAt(Point p, double width) {
    auto line = ImageView::create(Rect(p.x, p.y, width, 1));
    line->setImage(Image::imageNamed("more_dashline.png"));
    return line;
}

void WWActionSheetViewController::viewDidLoad() {
    double y = 0, width = 0;
    // The controller owns the cells, so a handler with a strong reference back to it would form a
    // cycle that is never freed.
    std::weak_ptr<WWActionSheetViewController> weak =
        std::static_pointer_cast<WWActionSheetViewController>(shared_from_this());
    for (size_t i = 0; i < _items.size(); ++i) {
        auto cell = WWActionSheetCell::cellWithItem(_items[i]);
        Size s = cell->frame().size;
        cell->setFrame(Rect(0, y, s.width, s.height));
        cell->addTarget(
            this,
            [weak](Control& sender, Event*) {
                if (auto self = weak.lock()) self->onCellClicked(static_cast<WWActionSheetCell&>(sender));
            },
            ControlEventTouchUpInside);
        view()->addSubview(cell);
        cells_.push_back(cell);
        double separator = 0;
        // Separators stand between cells, not after the last. Three entries put cells at y 0, 51
        // and 102 and lines at 50 and 101, so the view ends at 152.
        if (i + 1 < _items.size()) {
            auto line = separatorLineAt({0, cell->frame().maxY()}, s.width);
            view()->addSubview(line);
            separator = line->frame().height();
        }
        y += s.height + separator;
        width = std::max(width, s.width);
    }
    view()->setFrame(Rect(0, 0, width, y));
}

void WWActionSheetViewController::onCellClicked(WWActionSheetCell& cell) {
    // The delegate may let go of the popover, and with it this controller, while the call is still
    // running.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->wwActionSheetViewControllerClickedCellItem(*this, cell.bindingItem());
}

WWActionSheet::~WWActionSheet() {
    // Others may still hold the popover, so it is told to forget the sheet before the sheet is
    // gone.
    if (_popover) _popover->setDelegate({});
}

int WWActionSheet::addButtonWithTitle(const std::string& title, std::shared_ptr<Image> normalIcon,
                                      std::shared_ptr<Image> highlightedIcon) {
    if (title.empty()) return -1;
    auto item = std::make_shared<WWActionSheetCellItem>();
    item->title = title;
    // Taken before the push, so it equals the entry's position; numbering restarts at 0 after
    // doClean.
    item->index = static_cast<int>(_arrayButtons.size());
    item->icon_normal = std::move(normalIcon);
    item->icon_highlighted = std::move(highlightedIcon);
    _arrayButtons.push_back(item);
    return item->index;
}

int WWActionSheet::addButtonWithTitle(const std::string& title, std::shared_ptr<Image> icon) {
    return addButtonWithTitle(title, icon, icon);
}

std::string WWActionSheet::buttonTitleAtIndex(int index) const {
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    if (index < 0 || static_cast<size_t>(index) >= _arrayButtons.size()) return {};
    return _arrayButtons[index]->title;
}

PVPopoverContainerViewProperties WWActionSheet::popoverProperties() {
    PVPopoverContainerViewProperties p;
    p.leftBgMargin = p.rightBgMargin = 13;
    p.topBgMargin = 12;
    p.bottomBgMargin = 19;
    p.leftBgCapSize = p.topBgCapSize = 67;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.leftContentMargin = p.rightContentMargin = 1;
    p.topContentMargin = -3;
    p.bottomContentMargin = 1;
    p.upArrowImageName = "Popover_resource.bundle/popover_bg_arrow.png";
    p.downArrowImageName = "Popover_resource.bundle/popover_bg_arrow_down.png";
    p.leftArrowImageName = "Popover_resource.bundle/popover_bg_arrow_left.png";
    p.rightArrowImageName = "Popover_resource.bundle/popover_bg_arrow_right.png";
    return p;
}

void WWActionSheet::showFromRect(const Rect& rect, const View& view, bool animated) {
    // _popover doubles as the shown flag, so a second call is ignored until cleanUp has reset it.
    if (_popover || _arrayButtons.empty()) return;
    auto self = shared_from_this();
    auto controller = WWActionSheetViewController::create(_arrayButtons);
    controller->setDelegate(std::static_pointer_cast<WWActionSheetViewControllerDelegate>(self));
    _popover = PVPopoverController::create(controller);
    _popover->setContainerViewProperties(
        std::make_shared<PVPopoverContainerViewProperties>(popoverProperties()));
    _popover->setPopoverContentSize(controller->contentSize());
    _popover->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(self));
    // A deliberate cycle: the sheet stays alive without an outside owner until cleanUp resets
    // self_.
    self_ = self;
    auto popover = _popover;
    popover->presentPopoverFromSubView(view, rect, 15, animated);
}

void WWActionSheet::showFromView(const View& view, bool animated) {
    showFromRect(view.bounds(), view, animated);
}

void WWActionSheet::cleanUp() {
    // Detached first, so the popover reports nothing more to this sheet. self_ is released last
    // because it may be the final reference.
    if (_popover) _popover->setDelegate({});
    _popover.reset();
    self_.reset();
}

void WWActionSheet::wwActionSheetViewControllerClickedCellItem(
    WWActionSheetViewController&, const std::shared_ptr<WWActionSheetCellItem>& item) {
    auto keep = shared_from_this();
    if (item)
        if (auto d = delegate()) d->wwActionSheetClickedButtonAtIndex(*this, item->index);
    // Read again after the delegate has run: if that called cleanUp, there is nothing left to
    // dismiss. The local copy outlives a reset of _popover during the dismissal.
    if (auto popover = _popover) popover->dismissPopoverWithCallbackAnimated(true);
}

void WWActionSheet::popoverControllerDidDismissPopover(PVPopoverController&) {
    auto keep = shared_from_this();
    auto popover = _popover;  // alive until this call returns
    // Runs before the delegate hears of it, so isShown() is already false there and the delegate
    // can show the sheet again at once.
    cleanUp();
    if (auto d = delegate()) d->wwActionSheetDidDismissed(*this);
}

}  // namespace browser
