/*
 * Shows a message in a white view, with the label sized to its text. The text is measured once
 * when the view is created and again in each layout pass, so a new text or a new frame ends in a
 * fresh label size. A view created without a text has no label, and its setter and layout then
 * leave the text alone.
 */
#include "vexo/multiscreen/ShowMessageView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace vexo {

std::shared_ptr<ShowMessageView> ShowMessageView::create(const platform::Rect& frame,
                                                         const std::string& text) {
    auto view = platform::View::make<ShowMessageView>(frame);
    view->setBackgroundColor(platform::Color::whiteColor());
    auto label = platform::Label::create(platform::Rect(0, 0, frame.width(), frame.height()));
    label->setNumberOfLines(0);
    label->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    label->setFont(platform::Font::systemFontOfSize(14));
    label->setBackgroundColor(platform::Color::whiteColor());
    label->setTextColor(platform::Color::blackColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    view->addSubview(label);
    view->_textLabel = label;
    // The measuring reads the font from _textLabel, so the label must be stored and have its font
    // by now.
    const platform::Size size = view->measure(text, frame.width());
    // A text measured as 40 high in a view 480 high starts at (480 - 40) / 2 = 220.
    label->setFrame(platform::Rect(20, (frame.height() - size.height) / 2, size.width, size.height));
    label->setText(text);
    return view;
}

std::shared_ptr<ShowMessageView> ShowMessageView::create(const platform::Rect& frame) {
    return platform::View::make<ShowMessageView>(frame);
}

platform::Size ShowMessageView::measure(const std::string& text, double width) const {
    // Wrapping is measured at 100 less than the view's width, so 220 for a view of 320, and at
    // most 480 high.
    return platform::sizeWithFont(text, _textLabel->font(), platform::Size{width - 100, 480},
                                  platform::LineBreakMode::TailTruncation);
}

void ShowMessageView::setText(const std::string& text) {
    if (_textLabel) _textLabel->setText(text);
    // The new text needs a new label size, which layoutSubviews works out; without this call the
    // old frame would stay.
    setNeedsLayout();
}

void ShowMessageView::layoutSubviews() {
    if (!_textLabel) return;
    const platform::Rect f = frame();
    const platform::Size size = measure(_textLabel->text(), f.width());
    _textLabel->setFrame(platform::Rect(20, (f.height() - size.height) / 2, size.width, size.height));
    // The view's own centre as its superview sees it, as the sheet has always placed its text.
    _textLabel->setCenter(center());
}

}  // namespace vexo
