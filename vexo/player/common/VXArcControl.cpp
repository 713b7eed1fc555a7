/*
 * Places buttons and paints a progress ring along a circular arc. setRadius sets the square frame,
 * the radius and the centre together; the menu and the ring read these, with the start angle and
 * sweep, when they lay out or draw. The menu cuts the sweep into equal slots, one per item. The
 * ring fills wedges in a separate cairo group, then clears their middle.
 */
#include "vexo/player/common/VXArcControl.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace vexo {

using platform::Point;
using platform::Rect;

VXOwnBacking::VXOwnBacking(platform::GraphicsContext& context) : _context(context) {
    // The group also saves the cairo state, and the pop in the destructor restores it, so an
    // operator set in between does not affect the final paint.
    cairo_push_group(_context.cairo());
}

VXOwnBacking::~VXOwnBacking() {
    cairo_t* cr = _context.cairo();
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
}

void VXArcControl::initWithFrame(const Rect& frame) {
    Control::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
}

void VXArcControl::setRadius(float r) {
    const Rect f = frame();
    setFrame({f.x(), f.y(), r, r});
    _radius = r;
    _origin = {r, r};
}

// ---- menu ----

std::shared_ptr<VXArcMenuView> VXArcMenuView::initWithButtons(Items buttons) {
    auto menu = create();
    menu->_subItems = std::move(buttons);
    for (const auto& item : menu->_subItems) menu->addSubview(item);
    return menu;
}

void VXArcMenuView::layoutSubviews() {
    const size_t n = _subItems.size();
    if (n > 0) {
        const double step = _wholeRadians / static_cast<double>(n);
        const double b = buttonRadius();
        // Half a step in puts each item mid-slot: from π with a sweep of π/2, three items stand at
        // 195°, 225° and 255°.
        double theta = _startRadians + step / 2;
        for (const auto& item : _subItems) {
            const double dx = item->tag() == 1 ? 8 : 0;
            // In the quadrant from π both cosine and sine are negative, so subtracting magnitudes
            // moves left and up: radius 300 at 225° gives about (209, 209) without dx.
            item->setCenter({_radius - b * std::fabs(std::cos(theta)) + 15 + dx,
                             _radius - b * std::fabs(std::sin(theta)) + 15});
            theta += step;
        }
    }
    if (_centerView) {
        Rect f = _centerView->frame();
        f.origin = {_origin.x - f.width(), _origin.y - f.height()};
        _centerView->setFrame(f);
        // The first layout adds the view; later ones find a superview and only move it.
        if (!_centerView->superview()) addSubview(_centerView);
    }
}

void VXArcMenuView::drawRect(const Rect&) {
    if (auto* context = platform::GraphicsContext::current()) drawSlitLineInContext(*context);
}

void VXArcMenuView::drawSlitLineInContext(platform::GraphicsContext& c) const {
    const size_t n = _subItems.size();
    c.saveGState();
    c.setStrokeColor({0, 0, 0, 1});
    c.setLineWidth(2);
    c.beginPath();
    if (n > 1) {
        const double step = _wholeRadians / static_cast<double>(n);
        // One full step in is the border between two slots: three items get strokes at 210° and
        // 240°. With radius 300 they run from 75 to 208 out, before the shift of 15.
        double theta = _startRadians + step;
        const double inner = buttonRadius() - 65;
        const double outer = buttonRadius() + 65 + 3;
        for (size_t i = 1; i < n; ++i) {
            c.moveTo(_origin.x + std::cos(theta) * (inner - 10) + 15,
                     _origin.y + std::sin(theta) * (inner - 10));
            c.addLineTo(_origin.x + std::cos(theta) * (outer - 10) + 15,
                        _origin.y + std::sin(theta) * (outer - 10));
            theta += step;
        }
        c.strokePath();
    }
    c.restoreGState();
}

std::shared_ptr<platform::View> VXArcMenuView::hitTest(Point p, platform::Event* event) {
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    for (const auto& item : _subItems) {
        if (!item) continue;
        // Where items overlap, the first in the list wins.
        if (item->pointInside(convertPointToView(p, item.get()), event)) return item;
    }
    if (_centerView && _centerView->pointInside(convertPointToView(p, _centerView.get()), event))
        return _centerView;
    return nullptr;
}

void VXArcMenuView::enableControl(bool enabled) {
    for (const auto& view : subviews()) {
        const long tag = view->tag();
        if (tag != 1 && tag != 3 && tag != 4) continue;
        if (auto* control = dynamic_cast<platform::Control*>(view.get())) control->setEnabled(enabled);
    }
}

// ---- progress ring ----

void VXArcProgressView::drawRect(const Rect&) {
    platform::GraphicsContext* c = platform::GraphicsContext::current();
    if (!c) return;
    VXOwnBacking backing(*c);
    const Point o = _origin;
    const double r = _radius, s = _startRadians, w = _wholeRadians, t = _trackWidth;
    // The progress is read once, so the wedge and its cap agree even if it is set during drawing.
    const double e = s + static_cast<double>(_progress) * w;
    // The point of the outer circle at angle a for a centre at (r, r).
    auto q = [r](double a) {
        return Point{r * (1 - std::fabs(std::cos(a))), r * (1 - std::fabs(std::sin(a)))};
    };
    auto wedge = [&](double from, double to) {
        c->beginPath();
        c->moveTo(o.x, o.y);
        c->addArc(o.x, o.y, r, from, to, false);
        c->closePath();
        c->fillPath();
    };
    c->setFillColor(_maxTrackColor.value_or(platform::Color::clearColor()));
    wedge(s, s + w);
    const Point end = q(s + w);
    // Centred on the middle of the band at 3π/2, this circle rounds off the track's end.
    c->fillEllipseInRect({end.x - t / 2, end.y, t, t});
    c->setFillColor(_minTrackColor.value_or(platform::Color::clearColor()));
    wedge(s, e);
    const Point start = q(s);
    c->fillEllipseInRect({start.x, start.y - t / 2, t, t});
    const Point cap = q(e);
    // At progress 0 the wedge is empty, yet this cap and the start cap are still painted.
    c->fillEllipseInRect({cap.x - t / 16, cap.y - t / 4, t, t});
    // Punch out the inside of the wedges, leaving a ring of the track's width.
    c->setBlendMode(platform::BlendMode::Clear);
    // Radius 100 and width 10 leave the band from 90 to 100. Clearing comes last because it also
    // trims the caps, and before the backing is painted on return.
    const double inner = r - t;
    c->fillEllipseInRect({o.x - inner, o.y - inner, 2 * inner, 2 * inner});
}

}  // namespace vexo
