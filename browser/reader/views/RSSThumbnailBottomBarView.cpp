#include "browser/reader/views/RSSThumbnailBottomBarView.h"

#include "browser/reader/views/SeparatorLine.h"

namespace browser {

void RSSThumbnailBottomBarView::setLine(std::shared_ptr<SeparatorLine> line) {
    if (_line && _line->superview().get() == this) _line->removeFromSuperview();
    _line = std::move(line);
    if (_line) addSubview(_line);
    setNeedsLayout();
}

void RSSThumbnailBottomBarView::layoutSubviews() {
    if (_line) _line->setFrame({0, 0, bounds().size.width, 3});
}

}  // namespace browser
