/*
 * Keeps a tree of layers and paints it through cairo. A parent owns its sublayers by shared
 * pointer, while superlayer_ is a plain back pointer that the insert, remove and destroy code must
 * keep in step. Rendering enters at renderInContext for the root and at renderAsSublayer for the
 * rest, then passes through renderBodyWithOpacity to renderBody, which paints the layer and calls
 * renderAsSublayer on each sublayer. The geometry setters feed transformToSuperlayer, which both
 * frame and rendering rely on.
 */
#include "platform/ui/Layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

Layer::~Layer() {
    // A sublayer held elsewhere can outlive this layer, and its back pointer would then dangle.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

void Layer::setBounds(const Rect& r) {
    noteDamage();
    Size old = bounds_.size;
    bounds_ = r;
    // Only a change of size reaches the view; moving the bounds origin does not.
    if (old != r.size) geometryChanged(old);
}

void Layer::setPosition(Point p) {
    position_ = p;
    noteDamage();
}
void Layer::setAnchorPoint(Point p) {
    anchor_ = p;
    noteDamage();
}

Rect Layer::frame() const {
    Rect local{bounds_.origin, bounds_.size};
    return local.applying(transformToSuperlayer());
}

void Layer::setFrame(const Rect& r) {
    noteDamage();
    Size old = bounds_.size;
    if (transform_.isIdentity()) {
        // Position is where the anchor point lands, so a frame at 10, 20 sized 100 by 40 with the
        // anchor at 0.5, 0.5 gives position 60, 40. The bounds origin is left alone.
        bounds_.size = r.standardized().size;
        position_ = {r.standardized().x() + anchor_.x * bounds_.size.width,
                     r.standardized().y() + anchor_.y * bounds_.size.height};
    } else {
        // With a transform only the position follows: the transformed bounds are centred on the frame.
        Rect current = frame();
        position_.x += r.midX() - current.midX();
        position_.y += r.midY() - current.midY();
    }
    if (old != bounds_.size) geometryChanged(old);
}

void Layer::setTransform(const Transform3D& t) {
    transform_ = t;
    noteDamage();
}

void Layer::geometryChanged(Size oldSize) {
    if (view_) view_->boundsSizeChanged(oldSize);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    noteDamage();
    if (!layer || layer.get() == this) return;
    // Moving a layer within the same parent: erasing it shifts later siblings down, so a higher
    // target index drops by one. Moving A to index 2 in A, B, C gives B, A, C.
    if (layer->superlayer_ == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        size_t old = static_cast<size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        if (index > old) --index;
    } else {
        // Leaves any former parent first, so a layer is never listed under two.
        layer->removeFromSuperlayer();
    }
    index = std::min(index, sublayers_.size());
    // Set before the pointer is moved into the list, after which layer is empty.
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<long>(index), std::move(layer));
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
    // An unknown sibling puts the layer at the very back here, and at the very front in
    // insertSublayerAbove.
    size_t i = it == sublayers_.end() ? 0 : static_cast<size_t>(it - sublayers_.begin());
    insertSublayer(std::move(layer), i);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
    size_t i = it == sublayers_.end() ? sublayers_.size() : static_cast<size_t>(it - sublayers_.begin()) + 1;
    insertSublayer(std::move(layer), i);
}

void Layer::removeFromSuperlayer() {
    noteDamage();
    Layer* parent = superlayer_;
    if (!parent) return;
    // Keeps this layer alive while the parent drops what may be the last reference, since
    // superlayer_ is written afterwards. It requires the layer to be owned by a shared_ptr.
    auto self = shared_from_this();
    auto& v = parent->sublayers_;
    v.erase(std::remove(v.begin(), v.end(), self), v.end());
    superlayer_ = nullptr;
}

// Moves the anchor point to the origin, applies the transform there, then shifts to position. With
// bounds of 100 by 40, a centred anchor and position 60, 40, the corner 0, 0 goes to -50, -20 and
// ends at 10, 20.
AffineTransform Layer::transformToSuperlayer() const {
    double ax = bounds_.x() + anchor_.x * bounds_.width();
    double ay = bounds_.y() + anchor_.y * bounds_.height();
    AffineTransform t = AffineTransform::translation(-ax, -ay).concat(transform_.affine());
    if (superlayer_ && !superlayer_->sublayerTransform_.isIdentity()) {
        // The superlayer's sublayer transform acts around its own anchor point.
        const Layer* s = superlayer_;
        double sx = s->bounds_.x() + s->anchor_.x * s->bounds_.width();
        double sy = s->bounds_.y() + s->anchor_.y * s->bounds_.height();
        return t.concat(AffineTransform::translation(position_.x - sx, position_.y - sy))
            .concat(s->sublayerTransform_.affine())
            .concat(AffineTransform::translation(sx, sy));
    }
    return t.concat(AffineTransform::translation(position_.x, position_.y));
}

void Layer::drawInContext(GraphicsContext& ctx) {
    if (view_) view_->drawLayerContent(ctx);
    needsDisplay_ = false;
}

void GradientLayer::drawInContext(GraphicsContext& ctx) {
    Rect b = bounds();
    // Unit points are scaled to the bounds: 0.5, 1 in bounds of 100 by 40 at the origin becomes
    // 50, 40.
    ctx.drawLinearGradient(colors, locations,
                           {b.x() + startPoint.x * b.width(), b.y() + startPoint.y * b.height()},
                           {b.x() + endPoint.x * b.width(), b.y() + endPoint.y * b.height()}, true, true);
}

namespace {
Rect gravityRect(ContentsGravity g, const Rect& b, Size s) {
    double x = b.x(), y = b.y();
    switch (g) {
        case ContentsGravity::Resize:
            return b;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            // An empty image would divide by zero below, so it gets the whole bounds.
            if (s.width <= 0 || s.height <= 0) return b;
            double fx = b.width() / s.width, fy = b.height() / s.height;
            // The smaller factor fits the whole image and the larger one covers the bounds. A 200
            // by 100 image in a 100 by 100 box has factors 0.5 and 1: ResizeAspect gives 100 by 50
            // at y 25, ResizeAspectFill gives 200 by 100 at x -50.
            double f = g == ContentsGravity::ResizeAspect ? std::min(fx, fy) : std::max(fx, fy);
            double w = s.width * f, h = s.height * f;
            return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
        }
        case ContentsGravity::Center:
            return {x + (b.width() - s.width) / 2, y + (b.height() - s.height) / 2, s.width, s.height};
        case ContentsGravity::Top:
            return {x + (b.width() - s.width) / 2, y, s.width, s.height};
        case ContentsGravity::Bottom:
            return {x + (b.width() - s.width) / 2, b.maxY() - s.height, s.width, s.height};
        case ContentsGravity::Left:
            return {x, y + (b.height() - s.height) / 2, s.width, s.height};
        case ContentsGravity::Right:
            return {b.maxX() - s.width, y + (b.height() - s.height) / 2, s.width, s.height};
        case ContentsGravity::TopLeft:
            return {x, y, s.width, s.height};
        case ContentsGravity::TopRight:
            return {b.maxX() - s.width, y, s.width, s.height};
        case ContentsGravity::BottomLeft:
            return {x, b.maxY() - s.height, s.width, s.height};
        case ContentsGravity::BottomRight:
            return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    }
    return b;
}
}  // namespace

void Layer::renderContents(GraphicsContext& ctx) {
    // Contents replace custom drawing: once an image is set, drawInContext is not called from
    // here.
    if (!contents_) {
        drawInContext(ctx);
        return;
    }
    Size full = contents_->size();
    Rect cr = contentsRect_;
    if (cr.width() <= 0 || cr.height() <= 0) return;
    Size shown{full.width * cr.width(), full.height * cr.height()};
    Rect dest = gravityRect(gravity_, bounds_, shown);
    ctx.saveGState();
    ctx.clipToRect(dest);
    // Enlarges and shifts the full image so that the shown part falls exactly on dest, and the
    // clip cuts off the rest. Showing the right half in a dest of 50 by 100 at 0, 0 draws the
    // image 100 wide from x -50.
    Rect whole{dest.x() - cr.x() * dest.width() / cr.width(), dest.y() - cr.y() * dest.height() / cr.height(),
               dest.width() / cr.width(), dest.height() / cr.height()};
    ctx.drawImage(*contents_, whole);
    ctx.restoreGState();
}

void Layer::renderBody(GraphicsContext& ctx) {
    auto content = [&](GraphicsContext& g) {
        g.saveGState();
        if (masksToBounds_) {
            g.beginPath();
            g.addRoundedRect(bounds_, cornerRadius_);
            g.clip();
        }
        // With a mask, everything painted from here on is collected in a group, to be composited
        // through the mask at the end.
        if (mask_) cairo_push_group(g.cairo());
        if (background_ && !background_->isClear()) {
            g.saveGState();
            g.setFillColor(*background_);
            g.beginPath();
            g.addRoundedRect(bounds_, cornerRadius_);
            g.fillPath();
            g.restoreGState();
        }
        g.saveGState();
        renderContents(g);
        g.restoreGState();
        std::vector<Layer*> order;
        for (auto& s : sublayers_) order.push_back(s.get());
        // Sorts a copy, leaving sublayers_ in insertion order. Being stable, it keeps that order
        // for equal z: values 1, 0, 1 draw the second, first, then third.
        std::stable_sort(order.begin(), order.end(),
                         [](const Layer* a, const Layer* b) { return a->zPosition_ < b->zPosition_; });
        for (Layer* s : order) s->renderAsSublayer(g);
        if (borderWidth_ > 0 && !borderColor_.isClear()) {
            g.saveGState();
            g.setStrokeColor(borderColor_);
            g.setLineWidth(borderWidth_);
            g.beginPath();
            // A stroke straddles its path, so insetting by half the width keeps the border inside
            // the bounds. Width 4 with radius 10 strokes a path inset by 2 with radius 8. Coming
            // after the sublayers, the border lies over them.
            g.addRoundedRect(bounds_.insetBy(borderWidth_ / 2, borderWidth_ / 2),
                             std::max(0.0, cornerRadius_ - borderWidth_ / 2));
            g.strokePath();
            g.restoreGState();
        }
        if (mask_) {
            // The groups nest, so each push needs its pop before the state is restored. The body
            // is popped first, the mask is drawn into a second group, and cairo_mask then paints
            // the body through the mask's alpha.
            cairo_pattern_t* body = cairo_pop_group(g.cairo());
            cairo_push_group(g.cairo());
            mask_->renderAsSublayer(g);
            cairo_pattern_t* m = cairo_pop_group(g.cairo());
            cairo_set_source(g.cairo(), body);
            cairo_mask(g.cairo(), m);
            cairo_pattern_destroy(m);
            cairo_pattern_destroy(body);
        }
        g.restoreGState();
    };
    // Painted before the content so it lies underneath, and outside the clip that content sets, so
    // masksToBounds does not cut it off. Without a shadowPath_ the shape comes from rendering the
    // content, sublayers included, in addition to the normal pass; a path avoids that.
    if (shadowOpacity_ > 0 && !shadowColor_.isClear()) {
        Color c = shadowColor_.withAlpha(shadowColor_.alpha() * std::min(1.0, shadowOpacity_));
        ctx.drawShadow(
            [&](cairo_t* sc) {
                GraphicsContext g(sc, ctx.size(), ctx.scale());
                if (shadowPath_) {
                    cairo_new_path(sc);
                    shadowPath_->addToContext(g);
                    cairo_fill(sc);
                } else {
                    content(g);
                }
            },
            shadowOffset_, shadowRadius_, c);
    }
    content(ctx);
}

void Layer::renderBodyWithOpacity(GraphicsContext& ctx) {
    if (opacity_ < 1) {
        // Composited as one group so that overlapping sublayers do not show through each other.
        cairo_push_group(ctx.cairo());
        renderBody(ctx);
        // The group also holds the shadow, so it fades together with the body.
        cairo_pop_group_to_source(ctx.cairo());
        cairo_paint_with_alpha(ctx.cairo(), opacity_);
    } else {
        renderBody(ctx);
    }
}

void Layer::renderAsSublayer(GraphicsContext& ctx) {
    if (hidden_ || opacity_ <= 0) return;
    AffineTransform t = transformToSuperlayer();
    // A negative determinant means the layer is mirrored, so its back is showing.
    if (!doubleSided_ && t.determinant() < 0) return;
    // A layer collapsed to a line or point covers no area, and cairo cannot work with a matrix
    // that has no inverse.
    if (t.determinant() == 0) return;
    ctx.saveGState();
    ctx.concat(t);
    renderBodyWithOpacity(ctx);
    ctx.restoreGState();
}

void Layer::renderInContext(GraphicsContext& ctx) {
    if (hidden_) return;
    ctx.saveGState();
    renderBodyWithOpacity(ctx);
    ctx.restoreGState();
}

}  // namespace platform
