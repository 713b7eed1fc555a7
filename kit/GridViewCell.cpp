/*
 * Builds a cell around a clear content view that resizes with it, and stores the selected and
 * editing flags. The glow is an unshifted shadow on the layer glowSelectionLayer() returns, so
 * overriding that method moves the glow elsewhere.
 */
#include "kit/GridViewCell.h"

namespace kit {

using namespace platform;

void GridViewCell::initWithFrame(const Rect& frame, const std::string& reuseIdentifier) {
    View::initWithFrame(frame);
    reuseIdentifier_ = reuseIdentifier;
    contentView_ = View::create(bounds());
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(contentView_);
}

void GridViewCell::setSelected(bool selected, bool) { selected_ = selected; }

void GridViewCell::setEditing(bool editing, bool) { editing_ = editing; }

// The editing flag survives reuse; the grid's applyState() corrects it if the mode has changed.
void GridViewCell::prepareForReuse() {
    selected_ = false;
    showGlow(false);
}

Layer& GridViewCell::glowSelectionLayer() { return contentView_->layer(); }

void GridViewCell::showGlow(bool on) {
    glowing_ = on;
    Layer& layer = glowSelectionLayer();
    layer.setShadowColor(glowColor_);
    layer.setShadowOffset(Size(0, 0));
    layer.setShadowRadius(on ? 8 : 3);
    layer.setShadowOpacity(on ? 1 : 0);
}

}  // namespace kit
