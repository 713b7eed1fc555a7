#include "browser/addressbar/CommonDomainView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void CommonDomainView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _background = platform::ImageView::create(bounds());
    _background->setImage(platform::Image::imageNamed("netkeyboard_bg.png"));
    addSubview(_background);
    _titles = {"www.", ".", ":", "/", ".cn", ".com"};
    auto normal = platform::Image::imageNamed("netkeyboard_button.png");
    auto pressed = platform::Image::imageNamed("netkeyboard_button_pressed.png");
    for (const auto& title : _titles) {
        auto button = platform::Button::create();
        if (normal) button->setBackgroundImage(normal->stretchableImage(8, 0), platform::ControlStateNormal);
        if (pressed)
            button->setBackgroundImage(pressed->stretchableImage(8, 0), platform::ControlStateHighlighted);
        button->setTitle(title, platform::ControlStateNormal);
        button->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
        button->sizeToFit();
        button->titleLabel()->setFont(platform::Font::systemFontOfSize(21));
        std::weak_ptr<platform::View> weak = sharedView();
        button->addTarget(
            this,
            [weak, title](platform::Control&, platform::Event*) {
                auto self = std::static_pointer_cast<CommonDomainView>(weak.lock());
                if (!self) return;
                if (auto delegate = self->_delegate.lock()) delegate->onDomainWithFillString(title);
            },
            platform::ControlEventTouchUpInside);
        _buttons.push_back(button);
        addSubview(button);
    }
}

void CommonDomainView::layoutSubviews() {
    _background->setFrame(bounds());
    double x = 15;
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        auto& button = _buttons[i];
        button->setFrame(platform::Rect(x, 6, 79, button->frame().height()));
        x += button->frame().width() + 17;
        // The last three keys end as far from the right edge as the first three start from the left.
        if (i == 2) x = bounds().width() - x + 17;
    }
}

std::optional<std::string> CommonDomainView::textAfterFilling(const std::string& original,
                                                              const std::string& fill) {
    std::string text = original;
    replaceAll(text, "\u2006", "");
    if (endsWith(text, fill)) return std::nullopt;
    if (fill == "www.") {
        if (text.empty() || text.find("www.") != std::string::npos) return std::nullopt;
        auto scheme = text.find("://");
        if (scheme != std::string::npos) return text.substr(0, scheme + 3) + "www." + text.substr(scheme + 3);
        return "www." + text;
    }
    text += fill;
    replaceAll(text, "..", ".");
    return text;
}

}  // namespace browser
