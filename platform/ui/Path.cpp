#include "platform/ui/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace platform {

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}
Path Path::ellipseInRect(const Rect& r) {
    Path p;
    p.addEllipseInRect(r);
    return p;
}
Path Path::roundedRect(const Rect& r, double radius) {
    Path p;
    p.addRoundedRect(r, radius);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p, {}, {}}});
    current_ = start_ = p;
}
void Path::addLineTo(Point p) {
    if (elements_.empty()) return moveTo(p);
    elements_.push_back({Op::Line, {p, {}, {}}});
    current_ = p;
}
void Path::addCurveTo(Point end, Point cp1, Point cp2) {
    if (elements_.empty()) moveTo(cp1);
    elements_.push_back({Op::Curve, {cp1, cp2, end}});
    current_ = end;
}
void Path::addQuadCurveTo(Point end, Point cp) {
    Point s = current_;
    addCurveTo(end, {s.x + 2.0 / 3 * (cp.x - s.x), s.y + 2.0 / 3 * (cp.y - s.y)},
               {end.x + 2.0 / 3 * (cp.x - end.x), end.y + 2.0 / 3 * (cp.y - end.y)});
}
void Path::addArc(Point c, double r, double a0, double a1, bool clockwise) {
    // Screen-clockwise with y downwards means increasing angles.
    double sweep = a1 - a0;
    if (clockwise) {
        while (sweep < 0) sweep += 2 * M_PI;
    } else {
        while (sweep > 0) sweep -= 2 * M_PI;
    }
    Point start{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    if (elements_.empty())
        moveTo(start);
    else
        addLineTo(start);
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2))));
    double step = sweep / segments;
    for (int i = 0; i < segments; ++i) {
        double t0 = a0 + i * step, t1 = t0 + step;
        double k = 4.0 / 3 * std::tan((t1 - t0) / 4);
        Point p0{c.x + r * std::cos(t0), c.y + r * std::sin(t0)};
        Point p3{c.x + r * std::cos(t1), c.y + r * std::sin(t1)};
        Point p1{p0.x - k * r * std::sin(t0), p0.y + k * r * std::cos(t0)};
        Point p2{p3.x + k * r * std::sin(t1), p3.y - k * r * std::cos(t1)};
        addCurveTo(p3, p1, p2);
    }
}
void Path::addRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    addLineTo({r.maxX(), r.minY()});
    addLineTo({r.maxX(), r.maxY()});
    addLineTo({r.minX(), r.maxY()});
    closePath();
}
void Path::addEllipseInRect(const Rect& r) {
    Path e;
    e.addArc({0, 0}, 1, 0, 2 * M_PI - 1e-9, true);
    e.closePath();
    e.applyTransform(AffineTransform::scale(r.width() / 2, r.height() / 2)
                         .concat(AffineTransform::translation(r.midX(), r.midY())));
    append(e);
}
void Path::addRoundedRect(const Rect& r0, double radius) {
    Rect r = r0.standardized();
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) return addRect(r);
    moveTo({r.minX() + radius, r.minY()});
    addArc({r.maxX() - radius, r.minY() + radius}, radius, -M_PI / 2, 0, true);
    addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, M_PI / 2, true);
    addArc({r.minX() + radius, r.maxY() - radius}, radius, M_PI / 2, M_PI, true);
    addArc({r.minX() + radius, r.minY() + radius}, radius, M_PI, 3 * M_PI / 2, true);
    closePath();
}
void Path::closePath() {
    if (elements_.empty()) return;
    elements_.push_back({Op::Close, {}});
    current_ = start_;
}
void Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    current_ = other.current_;
    start_ = other.start_;
}
void Path::applyTransform(const AffineTransform& t) {
    for (auto& e : elements_)
        for (auto& p : e.p) p = t.apply(p);
    current_ = t.apply(current_);
    start_ = t.apply(start_);
}

Rect Path::bounds() const {
    Rect out = Rect::null();
    for (const auto& e : elements_) {
        int n = e.op == Op::Curve ? 3 : e.op == Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) out = out.unionWith(Rect(e.p[i], Size{}));
    }
    return out.isNull() ? Rect() : out;
}

bool Path::containsPoint(Point p, bool evenOdd) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    GraphicsContext ctx(cr, {1, 1}, 1);
    addToContext(ctx);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return inside;
}

void Path::addToContext(GraphicsContext& ctx) const {
    cairo_t* cr = ctx.cairo();
    for (const auto& e : elements_) {
        switch (e.op) {
            case Op::Move:
                cairo_move_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Op::Line:
                cairo_line_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Op::Curve:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Op::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

}  // namespace platform
