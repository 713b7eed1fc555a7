/*
 * Builds the rows of the suggestion list and places their parts. The labels, mask and arrow are
 * created once per cell; setText and setDetailText then store a text with its measured width and
 * ask for a layout, and layoutSubviews works from those stored values. A click on the arrow is
 * passed to a weakly held delegate together with the cell. The search row uses the same parts but
 * gives up the arrow.
 */
#include "browser/addressbar/LMCellUrlSuggestion.h"

#include <cmath>

#include "browser/addressbar/LMSearchEngine.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

namespace {

// The same colour as the background of the drop-down view; change both together to keep them
// alike.
const platform::Color kRowColor = platform::Color::rgba(0.9725, 0.9725, 0.9725, 1);

}  // namespace

void LMCellUrlSuggestion::initWithStyle(platform::TableViewCellStyle style,
                                        const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    contentView()->setBackgroundColor(kRowColor);
    // The cell draws its own labels in place of the style's.
    if (textLabel()) textLabel()->setHidden(true);
    if (detailTextLabel()) detailTextLabel()->setHidden(true);
    _titleLabel = platform::Label::create();
    _titleLabel->setFont(platform::Font::systemFontOfSize(17));
    _titleLabel->setTextColor(platform::Color::blackColor());
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _detailLabel = platform::Label::create();
    _detailLabel->setFont(platform::Font::systemFontOfSize(14));
    _detailLabel->setTextColor(platform::Color::grayColor());
    _detailLabel->setBackgroundColor(platform::Color::clearColor());
    _shadowView = platform::ImageView::create();
    if (auto mask = platform::Image::imageNamed("mask_urlsuggestion.png"))
        _shadowView->setImage(mask->stretchableImage(0, 20));
    _addArrow = platform::Button::create();
    _addArrow->setImage(platform::Image::imageNamed("add_arrow.png"), platform::ControlStateNormal);
    // The cell owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and keep the cell alive.
    std::weak_ptr<platform::View> weak = sharedView();
    _addArrow->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            auto self = std::static_pointer_cast<LMCellUrlSuggestion>(weak.lock());
            if (!self) return;
            if (auto delegate = self->_delegate.lock()) delegate->cellUrlSuggestionUpArrowClicked(*self);
        },
        platform::ControlEventTouchUpInside);
    contentView()->addSubview(_titleLabel);
    contentView()->addSubview(_detailLabel);
    contentView()->addSubview(_shadowView);
    // The arrow is added after the mask because their areas overlap at the right edge.
    contentView()->addSubview(_addArrow);
}

// The pointer is reset as well, so addArrow() returns null afterwards and layoutSubviews has to
// test it.
void LMCellUrlSuggestion::removeArrow() {
    if (_addArrow) _addArrow->removeFromSuperview();
    _addArrow.reset();
}

void LMCellUrlSuggestion::setText(const std::string& text) {
    _text = text;
    _textWidth = (text.empty() ? 0 : platform::sizeWithFont(text, _titleLabel->font()).width) + 100;
    _titleLabel->setText(text);
    setNeedsLayout();
}

void LMCellUrlSuggestion::setDetailText(const std::string& text) {
    _detailText = text;
    _detailTextWidth = (text.empty() ? 0 : platform::sizeWithFont(text, _detailLabel->font()).width) + 100;
    _detailLabel->setText(text);
    setNeedsLayout();
}

void LMCellUrlSuggestion::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    platform::Rect b = contentView()->bounds();
    double w = b.width(), h = b.height();
    // Centres the icon on whole points: a height of 53 gives floor(33 / 2) = 16.
    if (imageView()) imageView()->setFrame(platform::Rect(10, std::floor((h - 20) / 2), 20, 20));
    // A lone title gets the full height. With a detail, the title spans 5 to 27 and the detail 27
    // to 49.
    if (_detailText.empty())
        _titleLabel->setFrame(platform::Rect(40, 0, _textWidth, h));
    else
        _titleLabel->setFrame(platform::Rect(40, 5, _textWidth, 22));
    // The detail is placed from the title's frame, so the title must be laid out first.
    if (_text.empty())
        _detailLabel->setFrame(platform::Rect(40, 0, _detailTextWidth, h));
    else
        _detailLabel->setFrame(platform::Rect(40, _titleLabel->frame().maxY(), _detailTextWidth, 22));
    _shadowView->setFrame(platform::Rect(w - 52, 0, 52, h));
    // The stored widths include the extra 100. In a row 320 wide, a text of 200 counts as 300 and
    // hides the mask, while one of 230 counts as 330 and shows it.
    _shadowView->setHidden(w > _textWidth && w > _detailTextWidth);
    if (_addArrow) _addArrow->setFrame(platform::Rect(w - 42, 0, 42, h));
}

void LMCellSearchWithEngine::initWithStyle(platform::TableViewCellStyle style,
                                           const std::string& reuseIdentifier) {
    // The base has to run first, since it creates the arrow that removeArrow then drops.
    LMCellUrlSuggestion::initWithStyle(style, reuseIdentifier);
    if (imageView()) imageView()->setImage(platform::Image::imageNamed("mag.png"));
    removeArrow();
}

void LMCellSearchWithEngine::setKey(const std::string& key) {
    _key = key;
    // The engine is read at this moment; a later change of engine shows only after the next
    // setKey. Without an engine the title is empty and the key fills the row.
    auto engine = LMSearchEnginesManager::sharedInstance()->currentSearchEngine();
    setText(engine ? engine->name() : std::string());
    setDetailText(key);
}

}  // namespace browser
