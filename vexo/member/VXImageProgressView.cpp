/*
 * Draws a bar whose filled part is a share of the view's width, and builds a strip around a stock
 * progress bar. Creation stores the value and the colour and lays a clear caption over the view;
 * the setters change those two fields and ask for a redraw, and the drawing routine turns them
 * into a rectangle from the current bounds.
 */
#include "vexo/member/VXImageProgressView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"

namespace vexo {

std::shared_ptr<VXImageProgressView> VXImageProgressView::create(const platform::Rect& frame, float value,
                                                                 const std::string& text,
                                                                 const platform::Color& color,
                                                                 const platform::Color& backgroundColor,
                                                                 unsigned tag) {
    auto view = make<VXImageProgressView>(frame);
    view->_value = value;
    view->_color = color;
    view->setBackgroundColor(backgroundColor);
    view->setTag(tag);
    view->_label = platform::Label::create({{0, 0}, frame.size});
    // The text size follows the height: a bar 18 points high gets 12-point text.
    view->_label->setFont(platform::Font::systemFontOfSize(frame.size.height * 2 / 3));
    view->_label->setBackgroundColor(platform::Color::clearColor());
    view->_label->setTextColor(platform::Color::darkGrayColor());
    view->_label->setTextAlignment(platform::TextAlignment::Center);
    view->_label->setText(text);
    view->addSubview(view->_label);
    return view;
}

void VXImageProgressView::setValue(float value) {
    _value = value;
    setNeedsDisplay();
}

void VXImageProgressView::setColor(const platform::Color& color) {
    _color = color;
    setNeedsDisplay();
}

// Keeps the caption over the whole view after a resize; its font keeps the size chosen at
// creation.
void VXImageProgressView::layoutSubviews() { _label->setFrame({{0, 0}, bounds().size}); }

void VXImageProgressView::drawRect(const platform::Rect&) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    // The value is not clamped, so callers keep it within 0 to 1: 0.25 of a 200-point width fills
    // 50 points.
    const platform::Rect filled{{0, 0}, {bounds().size.width * _value, bounds().size.height}};
    context->setFillColor(_color);
    context->setStrokeColor(_color);
    context->setLineWidth(2);
    context->fillRect(filled);
    context->strokeRect(filled);
}

void VXAddCloudStatusView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    auto bar = platform::ProgressView::withStyle(platform::ProgressViewStyle::Bar);
    bar->setFrame({0, 0, frame.size.width, frame.size.height});
    _progress = bar;
    addSubview(_progress);
}

}  // namespace vexo
