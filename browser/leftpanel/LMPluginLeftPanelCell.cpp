/*
 * Builds one section row whose button covers the content view, so a tap anywhere on that area
 * lands in buttonAction and goes on to the delegate. The row does not change its own selection on
 * a tap. Its owner decides that and calls setSelected, which swaps the fold arrow. The owner also
 * sets the tag, which buttonAction uses to pick the counter.
 */
#include "browser/leftpanel/LMPluginLeftPanelCell.h"

#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {
constexpr const char* kFoldedArrow = "LeftPanelResources.bundle/Images/bg_left_folder_arrow.png";
constexpr const char* kUnfoldedArrow = "LeftPanelResources.bundle/Images/bg_left_unfold_arrow.png";
}  // namespace

void LMPluginLeftPanelCell::initWithStyle(platform::TableViewCellStyle style,
                                          const std::string& reuseIdentifier) {
    TableViewCell::initWithStyle(style, reuseIdentifier);
    setBackgroundColor(platform::Color::clearColor());
    _button = platform::Button::create(contentView()->bounds());
    _button->setBackgroundColor(platform::Color::clearColor());
    // A plain pointer, because the cell owns the button; a shared pointer in the action would keep
    // both alive.
    auto* self = this;
    _button->addTarget(
        this, [self](platform::Control&, platform::Event*) { self->buttonAction(); },
        platform::ControlEventTouchUpInside);
    contentView()->addSubview(_button);
    textLabel()->setBackgroundColor(platform::Color::clearColor());
    textLabel()->setTextColor(platform::Color::blackColor());
    textLabel()->setFont(platform::Font::systemFontOfSize(16));
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    _arrowView = platform::ImageView::create();
    _arrowView->setImage(platform::Image::imageNamed(kFoldedArrow));
    _arrowView->sizeToFit();
    contentView()->addSubview(_arrowView);
    auto separator = platform::ImageView::create({0, 42, 300, 2});
    separator->setImage(
        platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_panel_separator.png"));
    addSubview(separator);
}

void LMPluginLeftPanelCell::buttonAction() {
    static const int kControls[] = {0, 1, 2};
    // The range check keeps the tag inside the array; other tags skip the count but still report
    // the tap.
    if (tag() >= 0 && tag() < 3)
        ModuleOperationStatistics::getInstance()->operationStatistics(6, kControls[tag()], 0);
    if (auto d = _delegate.lock()) d->cellDidSelected(*this);
}

void LMPluginLeftPanelCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    auto content = contentView()->bounds();
    _button->setFrame(content);
    auto f = _arrowView->frame();
    // The arrow ends 10 points before the right edge: in a content width of 300, an arrow 12 wide
    // starts at 278.
    f.origin.x = content.size.width - 10 - f.size.width;
    f.origin.y = (content.size.height - f.size.height) / 2;
    _arrowView->setFrame(f);
}

void LMPluginLeftPanelCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    _arrowView->setImage(platform::Image::imageNamed(selected ? kUnfoldedArrow : kFoldedArrow));
}

}  // namespace browser
