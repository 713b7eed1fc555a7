/*
 * Insets the text rectangle by stored margins and uses it for editing too.
 */
#include "vexo/browser/SSTextField.h"

namespace vexo {

void SSTextField::setTextEdgeInsets(const platform::EdgeInsets& insets) {
    _textEdgeInsets = insets;
    setNeedsDisplay();
}

platform::Rect SSTextField::textRectForBounds(const platform::Rect& bounds) const {
    // With insets of 3 left and 26 right, bounds 200 wide give text at x 3, 171 wide.
    return {bounds.x() + _textEdgeInsets.left, bounds.y() + _textEdgeInsets.top,
            bounds.width() - _textEdgeInsets.left - _textEdgeInsets.right,
            bounds.height() - _textEdgeInsets.top - _textEdgeInsets.bottom};
}

platform::Rect SSTextField::editingRectForBounds(const platform::Rect& bounds) const {
    return textRectForBounds(bounds);
}

}  // namespace vexo
