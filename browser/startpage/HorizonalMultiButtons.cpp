/*
 * Measures texts to find which run of them fits the row, builds one button for each text in that
 * run and places the buttons left to right. The fit and the layout share measure() and _minSpace,
 * so the widths used for choosing are the widths used for placing. Taps go to the delegate with
 * the button's tag.
 */
#include "browser/startpage/HorizonalMultiButtons.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

namespace {

platform::Size measure(const std::string& text, const platform::Font& font, platform::Size room) {
    // An empty text counts as zero wide and zero high, so in the fit it can take up no more than a
    // gap.
    if (text.empty()) return {};
    return platform::sizeWithFont(text, font, room, platform::LineBreakMode::TailTruncation);
}

}  // namespace

TextRange HorizonalMultiButtons::getPreferArrayIndex(const std::vector<TextAttr>& array) const {
    double W = frame().width(), H = frame().height(), s = _minSpace;
    TextRange range;
    double sum = 0;
    for (std::size_t i = 0; i < array.size(); ++i) {
        platform::Size size = measure(array[i].text, array[i].font, platform::Size{W, H});
        sum += size.width;
        // A text counts with its gap where both fit, otherwise without the gap as the last resort
        // at the row's end. With W 100, a gap of 10 and widths 40, 40 and 30, the sum runs 50,
        // then 90 without a gap, then 120, which stops the loop at location 0, length 2.
        if (sum + s < W && size.height < H) {
            sum += s;
            ++range.length;
        } else if (sum < W && size.height < H) {
            ++range.length;
        } else if (i == range.location) {
            // Nothing fitted yet: skip this text, its width stays counted.
            ++range.location;
        } else {
            break;
        }
    }
    return range;
}

TextRange HorizonalMultiButtons::setTextAttributtonArray(const std::vector<TextAttr>& array,
                                                         double minSpace) {
    // Must be stored before the fit below, which reads it.
    _minSpace = minSpace;
    if (array.empty()) return {};
    TextRange range = getPreferArrayIndex(array);
    if (range.length == 0) return range;
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (std::size_t i = range.location; i < range.location + range.length && i < array.size(); ++i) {
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        button->setTitle(array[i].text, platform::ControlStateNormal);
        button->setTitleColor(array[i].color, platform::ControlStateNormal);
        button->titleLabel()->setFont(array[i].font);
        // The tag is the index in the whole array, not in the shown run: with location 1 the first
        // button carries 1.
        button->setTag(static_cast<long>(i));
        // A shared pointer captured in the button's own handler would keep the button alive for
        // good.
        platform::Button* raw = button.get();
        button->addTarget(
            this, [this, raw](platform::Control&, platform::Event*) { buttonIsClicked(*raw); },
            platform::ControlEventTouchUpInside);
        addSubview(button);
        buttons.push_back(button);
    }
    // Has to come before the assignment, because it removes whatever _textButtons holds at that
    // moment.
    releaseOldButtons();
    _textButtons = std::move(buttons);
    setNeedsLayout();
    layoutIfNeeded();
    return range;
}

void HorizonalMultiButtons::releaseOldButtons() {
    for (auto& button : _textButtons) button->removeFromSuperview();
    _textButtons.clear();
}

void HorizonalMultiButtons::buttonIsClicked(platform::Button& button) {
    if (auto delegate = _delegate.lock()) delegate->click(*this, button.tag());
}

void HorizonalMultiButtons::layoutSubviews() {
    platform::View::layoutSubviews();
    double x = 0, H = frame().height();
    for (auto& button : _textButtons) {
        platform::Size size = measure(button->titleForState(platform::ControlStateNormal).value_or(""),
                                      button->titleLabel()->font(), frame().size);
        button->setFrame(platform::Rect(x, 0, size.width, H));
        x += size.width + _minSpace;
    }
}

}  // namespace browser
