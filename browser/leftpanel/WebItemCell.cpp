/*
 * Builds a list row once and then recomputes its geometry on each layout pass. Initialisation
 * creates the subviews, the setters swap images or change label texts and widths, and
 * layoutSubviews derives the final frames from the bounds, the indentation level and the editing
 * state. The hidden flag of the address label selects the layout: hidden gives a one-line row with
 * a small icon, visible gives two lines with a large one. The label setters need initialisation to
 * have run, because they use the labels unchecked.
 */
#include "browser/leftpanel/WebItemCell.h"

#include <cmath>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

namespace {
constexpr const char* kDefaultIcon = "LeftPanelResources.bundle/Images/bg_bookmark_website_default.png";
constexpr const char* kSeparator = "LeftPanelResources.bundle/Images/bg_left_panel_separator.png";
constexpr double kMaskWidth = 53;

// A negative `leftCap` leaves the image as loaded, while 0 already asks for a stretchable one. A
// missing image still yields a view, just an empty one.
std::shared_ptr<platform::ImageView> makeImageView(const char* name, int leftCap = -1) {
    auto image = platform::Image::imageNamed(name);
    if (image && leftCap >= 0) image = image->stretchableImage(leftCap, 0);
    auto view = platform::ImageView::create();
    view->setImage(image);
    return view;
}
}  // namespace

void WebItemCell::initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) {
    TableViewCell::initWithStyle(style, reuseIdentifier);
    auto content = contentView();
    double contentHeight = content->bounds().size.height;
    double contentWidth = content->bounds().size.width;
    _iconImage = makeImageView(kDefaultIcon);
    _iconImage->setFrame({31 + 20.0 * indentationLevel(), 16, 16, 16});
    content->addSubview(_iconImage);
    // At level 0 the icon spans 31 to 47, so the title starts at 57; in a 320-point content view
    // it is 320 - 57 - 26 = 237 wide. Each level shifts both by 20.
    double x = _iconImage->frame().maxX() + 10;
    _titleLabel = platform::Label::create({x, (contentHeight - 31) / 2, contentWidth - x - 26, 31});
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    content->addSubview(_titleLabel);
    _urlLabel = platform::Label::create({54, 32, 220, 12});
    _urlLabel->setBackgroundColor(platform::Color::clearColor());
    _urlLabel->setHidden(true);
    content->addSubview(_urlLabel);
    _bottomImage = makeImageView(kSeparator);
    _bottomImage->setFrame({0, bounds().size.height - 3, bounds().size.width, 2});
    // The separator and the mask belong to the cell itself, so the clipping set on the content
    // view below does not cut them.
    addSubview(_bottomImage);
    setBackgroundColor(platform::Color::clearColor());
    content->setBackgroundColor(platform::Color::clearColor());
    setSelectedBackgroundView(makeImageView("LeftPanelResources.bundle/Images/cell_press.png", 25));
    _maskView = makeImageView("LeftPanelResources.bundle/Images/left_mask.png", 26);
    addSubview(_maskView);
    content->setClipsToBounds(true);
}

void WebItemCell::setIconImage(std::shared_ptr<platform::ImageView> icon) {
    if (_iconImage) _iconImage->removeFromSuperview();
    _iconImage = icon ? std::move(icon) : makeImageView(kDefaultIcon);
    // This frame is provisional: the next layoutSubviews replaces it with the one for the current
    // row form and indentation.
    _iconImage->setFrame({28, 19, 16, 16});
    contentView()->addSubview(_iconImage);
}

void WebItemCell::setBottomImage(std::shared_ptr<platform::ImageView> separator) {
    if (_bottomImage) _bottomImage->removeFromSuperview();
    _bottomImage = std::move(separator);
}

void WebItemCell::setTitleLabelTitle(const std::string& text) {
    setTitleLabelTitle(text, platform::Font::systemFontOfSize(17.5));
}

void WebItemCell::setUrlLabelTitle(const std::string& text) {
    setUrlLabelTitle(text, platform::Font::systemFontOfSize(14.5));
}

void WebItemCell::setTitleLabelTitle(const std::string& text, const platform::Font& font) {
    // Only the width changes here. layoutSubviews reads it back while it recomputes position and
    // height, so a text 80 points wide keeps its 180-point label through later passes.
    auto f = _titleLabel->frame();
    f.size.width = platform::sizeWithFont(text, font).width + 100;
    _titleLabel->setFrame(f);
    _titleLabel->setText(text);
}

void WebItemCell::setUrlLabelTitle(const std::string& text, const platform::Font& font) {
    auto f = _urlLabel->frame();
    f.size.width = platform::sizeWithFont(text, font).width + 100;
    _urlLabel->setFrame(f);
    _urlLabel->setText(text);
}

void WebItemCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    double height = bounds().size.height;
    double width = bounds().size.width;
    double contentHeight = contentView()->bounds().size.height;
    double level = static_cast<double>(indentationLevel());
    // A separator that is null or sits in another view is left alone; its frame would be in the
    // wrong coordinates.
    if (_bottomImage && _bottomImage->superview().get() == this)
        _bottomImage->setFrame({0, height, width, 2});
    if (_urlLabel->isHidden()) {
        _iconImage->setFrame({31 + 20 * level, 16, 16, 16});
        double x = _iconImage->frame().maxX() + 10;
        _titleLabel->setFrame({x, std::floor((contentHeight - 31) / 2), _titleLabel->frame().size.width, 31});
        _urlLabel->setFrame({54, 30, 220, 12});
    } else {
        _iconImage->setFrame({15 + 20 * level, std::floor((height - 32) / 2), 32, 32});
        double x = _iconImage->frame().maxX() + 10;
        // The two lines take 80% of the row and are centred together: with both heights 60, the
        // title starts at 6 and is 30 high, and the address runs from 36 to 54.
        double titleY = std::floor((contentHeight - 0.8 * height) / 2);
        _titleLabel->setFrame({x, titleY, _titleLabel->frame().size.width, 0.5 * height});
        _urlLabel->setFrame({x, titleY + 0.5 * height, _urlLabel->frame().size.width, 0.3 * height});
    }
    if (auto accessory = accessoryView()) {
        auto f = accessory->frame();
        // The shift is relative, so it counts on the base class layout above having placed the
        // accessory afresh; otherwise repeated passes would move it further left.
        f.origin.x -= 10;
        accessory->setFrame(f);
    }
    // In a 320-point row the mask starts at 267, or at 247 while editing. It goes to the front so
    // that it covers the end of long titles.
    _maskView->setFrame({width - kMaskWidth - (isEditing() ? 20 : 0), 0, kMaskWidth, height});
    bringSubviewToFront(_maskView.get());
}

void WebItemCell::setEditing(bool editing, bool animated) {
    TableViewCell::setEditing(editing, animated);
    contentView()->setClipsToBounds(true);
    // The mask position depends on the editing state, so a change needs a new layout pass.
    setNeedsLayout();
}

}  // namespace browser
