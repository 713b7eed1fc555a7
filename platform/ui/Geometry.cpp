/*
 * Implements the arithmetic of rectangles, affine transforms and 4 × 4 layer transforms, by value
 * and without shared state. Rectangles may carry a negative width or height, so intersection,
 * union and containment work on minX() to maxY(), which put the edges in order. The null rectangle
 * is marked by an infinite origin, and testing for it does not look at the size. Points are row
 * vectors in both transform types, so a.concat(b) applies a first and then b.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

Rect Rect::null() {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
}

double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
// A negative width or height does not make a rectangle empty, since it still spans an area; an
// exact zero does.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const {
    if (isNull()) return *this;
    return {minX(), minY(), std::fabs(size.width), std::fabs(size.height)};
}

bool Rect::containsPoint(Point p) const {
    if (isNull()) return false;
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
    // on the border of two adjacent rectangles lies in one of them.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::containsRect(const Rect& r) const {
    if (isNull() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const { return !intersection(r).isNull(); }

Rect Rect::intersection(const Rect& r) const {
    if (isNull() || r.isNull()) return null();
    double x1 = std::max(minX(), r.minX()), y1 = std::max(minY(), r.minY());
    double x2 = std::min(maxX(), r.maxX()), y2 = std::min(maxY(), r.maxY());
    // The comparison is strict, so touching edges still count: {0, 0, 10, 10} and {10, 0, 5, 5}
    // give {10, 0, 0, 5}, which is not null, and intersects() is true.
    if (x2 < x1 || y2 < y1) return null();
    return {x1, y1, x2 - x1, y2 - y1};
}

Rect Rect::unionWith(const Rect& r) const {
    // Null is the neutral element of the union, so a loop can start from null() and add rectangles
    // one by one.
    if (isNull()) return r.standardized();
    if (r.isNull()) return standardized();
    double x1 = std::min(minX(), r.minX()), y1 = std::min(minY(), r.minY());
    double x2 = std::max(maxX(), r.maxX()), y2 = std::max(maxY(), r.maxY());
    return {x1, y1, x2 - x1, y2 - y1};
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect s = standardized();
    Rect out{s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy};
    // Insetting {0, 0, 10, 10} by 5 leaves an empty rectangle at (5, 5); by 6 the width would be
    // -2 and the result is null. Negative insets enlarge.
    if (out.size.width < 0 || out.size.height < 0) return null();
    return out;
}

// Unlike the overload above, this works on the stored origin and size without standardizing, and
// keeps a negative result size as it is.
Rect Rect::insetBy(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
            size.height - e.top - e.bottom};
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return *this;
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    Rect s = standardized();
    // Edges are rounded outwards, not the size: {0.5, 0.5, 1, 1} has its far edges at 1.5 and
    // becomes {0, 0, 2, 2}.
    double x1 = std::floor(s.minX()), y1 = std::floor(s.minY());
    double x2 = std::ceil(s.maxX()), y2 = std::ceil(s.maxY());
    return {x1, y1, x2 - x1, y2 - y1};
}

Rect Rect::applying(const AffineTransform& t) const {
    if (isNull()) return *this;
    // All four corners are mapped, because a rotation can make any of them the extreme one; the
    // result is their bounding box.
    Point p[4] = {t.apply(Point{minX(), minY()}), t.apply(Point{maxX(), minY()}),
                  t.apply(Point{minX(), maxY()}), t.apply(Point{maxX(), maxY()})};
    double x1 = p[0].x, x2 = p[0].x, y1 = p[0].y, y2 = p[0].y;
    for (const Point& q : p) {
        x1 = std::min(x1, q.x);
        x2 = std::max(x2, q.x);
        y1 = std::min(y1, q.y);
        y2 = std::max(y2, q.y);
    }
    return {x1, y1, x2 - x1, y2 - y1};
}

AffineTransform AffineTransform::rotation(double angle) {
    double s = std::sin(angle), c = std::cos(angle);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translated(double x, double y) const {
    // The new translation acts before the existing transform: scale(2, 2).translated(10, 0) maps
    // (0, 0) to (20, 0).
    return translation(x, y).concat(*this);
}
AffineTransform AffineTransform::scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
AffineTransform AffineTransform::rotated(double angle) const { return rotation(angle).concat(*this); }

AffineTransform AffineTransform::inverted() const {
    double det = determinant();
    if (det == 0) return *this;
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The offset is undone with the inverted linear part, so r.a to r.d must be set first. A scale
    // of 2 with tx = 10 gives r.a = 0.5 and r.tx = -5.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
// A size has no position, so tx and ty are left out.
Size AffineTransform::apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

Transform3D Transform3D::translation(double x, double y, double z) {
    Transform3D t;
    t.at(4, 1) = x;
    t.at(4, 2) = y;
    t.at(4, 3) = z;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.at(1, 1) = sx;
    t.at(2, 2) = sy;
    t.at(3, 3) = sz;
    return t;
}

Transform3D Transform3D::rotation(double angle, double x, double y, double z) {
    Transform3D t;
    double len = std::sqrt(x * x + y * y + z * z);
    // An axis of length zero has no direction; the identity is returned instead of dividing by
    // zero.
    if (len == 0) return t;
    x /= len;
    y /= len;
    z /= len;
    double s = std::sin(angle), c = std::cos(angle), k = 1 - c;
    t.at(1, 1) = x * x * k + c;
    t.at(1, 2) = x * y * k + z * s;
    t.at(1, 3) = x * z * k - y * s;
    t.at(2, 1) = y * x * k - z * s;
    t.at(2, 2) = y * y * k + c;
    t.at(2, 3) = y * z * k + x * s;
    t.at(3, 1) = z * x * k + y * s;
    t.at(3, 2) = z * y * k - x * s;
    t.at(3, 3) = z * z * k + c;
    return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a) {
    Transform3D t;
    t.at(1, 1) = a.a;
    t.at(1, 2) = a.b;
    t.at(2, 1) = a.c;
    t.at(2, 2) = a.d;
    t.at(4, 1) = a.tx;
    t.at(4, 2) = a.ty;
    return t;
}

Transform3D Transform3D::concat(const Transform3D& o) const {
    Transform3D r;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            double v = 0;
            for (int k = 1; k <= 4; ++k) v += at(i, k) * o.at(k, j);
            r.at(i, j) = v;
        }
    return r;
}

bool Transform3D::isAffine() const {
    // The entries are compared exactly, so a rounding remainder is enough to make this false.
    return at(1, 3) == 0 && at(1, 4) == 0 && at(2, 3) == 0 && at(2, 4) == 0 && at(3, 1) == 0 &&
           at(3, 2) == 0 && at(3, 3) == 1 && at(3, 4) == 0 && at(4, 3) == 0 && at(4, 4) == 1;
}

AffineTransform Transform3D::affine() const {
    return {at(1, 1), at(1, 2), at(2, 1), at(2, 2), at(4, 1), at(4, 2)};
}

Point Transform3D::apply(Point p) const {
    double x = p.x * at(1, 1) + p.y * at(2, 1) + at(4, 1);
    double y = p.x * at(1, 2) + p.y * at(2, 2) + at(4, 2);
    // With z = 0 the third row drops out, so m34 affects the result only after being concatenated
    // with a transform that tilts the plane.
    double w = p.x * at(1, 4) + p.y * at(2, 4) + at(4, 4);
    if (w == 0) w = 1;
    return {x / w, y / w};
}

}  // namespace platform
