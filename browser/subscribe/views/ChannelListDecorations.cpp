/*
 * Builds three small decorations that take their look from the bundled pictures. The title and the
 * footer create their subview in initWithFrame, which must therefore run before text is set or a
 * layout happens. A missing picture is skipped, leaving the view without that background.
 */
#include "browser/subscribe/views/ChannelListDecorations.h"

#include "browser/subscribe/views/SubscribeImages.h"

namespace browser {

void ChannelIconTableTitle::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    // Only the left inset of 16 matters here; the zero size is replaced when setText fits the
    // label to its text.
    _label = platform::Label::create(platform::Rect(16, 0, 0, 0));
    _label->setBackgroundColor(std::nullopt);
    addSubview(_label);
}

void ChannelIconTableTitle::setText(const std::string& text) {
    _text = text;
    _label->setText(text);
    _label->sizeToFit();
}

void ChannelIconTableFooter::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _dottedLine = platform::View::create();
    if (auto dots = subscribeImage("channellist_dotted_line.png"))
        _dottedLine->setBackgroundColor(platform::Color::patternImage(dots));
    addSubview(_dottedLine);
}

void ChannelIconTableFooter::layoutSubviews() {
    platform::View::layoutSubviews();
    // Set at each layout, so the line follows the footer's width and stays one point high at the
    // top.
    _dottedLine->setFrame(platform::Rect(0, 0, bounds().width(), 1));
}

std::shared_ptr<BigRoundButton> BigRoundButton::buttonWithTitle(const std::string& title) {
    auto button = platform::View::make<BigRoundButton>();
    if (auto normal = subscribeImage("channellist_btn_normal.png"))
        button->setBackgroundImage(normal->stretchableImage(13, 19), platform::ControlStateNormal);
    // Uses the same stretch values as the normal picture, so the button keeps its shape while
    // pressed.
    if (auto pressed = subscribeImage("channellist_btn_pressed.png"))
        button->setBackgroundImage(pressed->stretchableImage(13, 19), platform::ControlStateHighlighted);
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
    return button;
}

}  // namespace browser
