/*
 * Paints a bar as a filled and outlined rectangle behind a caption label, which is a subview and
 * so lies above the painting. The factory sets up the view and its label in one go. Later changes
 * of value or colour are only stored and a redraw is requested; the drawing method reads them when
 * the view is next painted.
 */
#include "vexo/member/VXCustomProgressView.h"

#include "platform/ui/GraphicsContext.h"

namespace vexo {

std::shared_ptr<VXCustomProgressView> VXCustomProgressView::create(const platform::Rect& frame, float value,
                                                                   const std::string& text,
                                                                   const platform::Color& color,
                                                                   const platform::Color& backgroundColor,
                                                                   long tag) {
    auto view = make<VXCustomProgressView>(frame);
    view->_value = value;
    view->_color = color;
    view->setBackgroundColor(backgroundColor);
    view->setTag(tag);
    const auto size = frame.size;
    view->_label = platform::Label::create(platform::Rect{{0, 0}, size});
    // Two thirds of the creation height: a frame 30 high gets a 20 point font. Later layout
    // resizes the label but leaves the font as set here.
    view->_label->setFont(platform::Font::systemFontOfSize(size.height * 2 / 3));
    view->_label->setBackgroundColor(platform::Color::clearColor());
    view->_label->setTextColor(platform::Color::colorWithWhite(1.0 / 3));
    view->_label->setTextAlignment(platform::TextAlignment::Center);
    view->_label->setText(text);
    view->addSubview(view->_label);
    return view;
}

void VXCustomProgressView::setValue(float v) {
    _value = v;
    setNeedsDisplay();
}

void VXCustomProgressView::setColor(const platform::Color& c) {
    _color = c;
    setNeedsDisplay();
}

void VXCustomProgressView::layoutSubviews() {
    // The label can be replaced from outside, also by null, hence the test.
    if (_label) _label->setFrame(platform::Rect{{0, 0}, bounds().size});
}

void VXCustomProgressView::drawRect(const platform::Rect&) {
    // At zero only the background colour shows. Without this return the 2 point outline would
    // still leave a line at the left edge.
    if (_value <= 0) return;
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    // The value is a fraction, not a percentage: 0.25 in a view 200 wide fills 50.
    const platform::Rect filled{{0, 0}, {bounds().size.width * _value, bounds().size.height}};
    context->setFillColor(_color);
    context->setStrokeColor(_color);
    context->setLineWidth(2);
    context->fillRect(filled);
    context->strokeRect(filled);
}

}  // namespace vexo
