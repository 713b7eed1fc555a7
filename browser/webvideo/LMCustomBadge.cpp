/*
 * Draws a number over a stretched picture and sizes itself to the text: setBageNumber() measures
 * the label and sets the badge's frame, and layoutSubviews() fits the picture and the label into
 * it.
 */
#include "browser/webvideo/LMCustomBadge.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

void LMCustomBadge::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _backgroundImage = platform::ImageView::create(bounds());
    if (auto image = platform::Image::imageNamed("custom_numbg.png"))
        _backgroundImage->setImage(image->stretchableImage(4, 0));
    addSubview(_backgroundImage);
    _textLabel = platform::Label::create();
    _textLabel->setFont(platform::Font::systemFontOfSize(10));
    _textLabel->setTextColor(platform::Color::whiteColor());
    _textLabel->setBackgroundColor(platform::Color::clearColor());
    _backgroundImage->addSubview(_textLabel);
}

void LMCustomBadge::setBageNumber(int number) {
    if (number != _bageNumber) {
        _bageNumber = number;
        _textLabel->setText(std::to_string(number));
        _textLabel->sizeToFit();
    }
    auto text = _textLabel->frame().size;
    // Text 12 points wide gives a badge 17 wide; layoutSubviews() starts the text at 4, which
    // leaves 1 point on the right.
    setFrame(platform::Rect(frame().x(), frame().y(), text.width + 5, text.height));
}

void LMCustomBadge::layoutSubviews() {
    // A layout pass that comes before initWithFrame() has made the picture has nothing to place.
    if (!_backgroundImage) return;
    _backgroundImage->setFrame(bounds());
    auto text = _textLabel->frame().size;
    _textLabel->setFrame(platform::Rect(4, 0, text.width, text.height));
}

}  // namespace browser
