#pragma once
// Points, sizes, rectangles, insets and transforms in points (y grows downwards, as on the screen).
#include <array>

namespace platform {

struct Point {
    double x = 0, y = 0;

    constexpr Point() = default;
    constexpr Point(double px, double py) : x(px), y(py) {}
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;

    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(const EdgeInsets&) const = default;
};

struct AffineTransform;

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;

    static Rect zero() { return {}; }
    // The null rectangle (result of intersecting disjoint rectangles).
    static Rect null();

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    Point center() const { return {midX(), midY()}; }

    bool isNull() const;
    bool isEmpty() const;
    bool isZero() const { return *this == Rect(); }
    // A rectangle with non-negative width and height covering the same area.
    Rect standardized() const;
    bool containsPoint(Point p) const;
    bool containsRect(const Rect& r) const;
    bool intersects(const Rect& r) const;
    Rect intersection(const Rect& r) const;
    Rect unionWith(const Rect& r) const;
    Rect insetBy(double dx, double dy) const;
    Rect insetBy(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;
    // The smallest rectangle with integral coordinates containing this one.
    Rect integral() const;
    Rect applying(const AffineTransform& t) const;
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double angle);

    bool isIdentity() const { return *this == AffineTransform(); }
    // this followed by t.
    AffineTransform concat(const AffineTransform& t) const;
    AffineTransform translated(double x, double y) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double angle) const;
    // The inverse; a singular transform is returned unchanged.
    AffineTransform inverted() const;
    double determinant() const { return a * d - b * c; }
    Point apply(Point p) const;
    Size apply(Size s) const;
};

// A 4 × 4 layer transform (row vectors as in the platform), with the perspective entry m34.
struct Transform3D {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool operator==(const Transform3D&) const = default;

    double& at(int row, int column) { return m[(row - 1) * 4 + (column - 1)]; }
    double at(int row, int column) const { return m[(row - 1) * 4 + (column - 1)]; }
    double m34() const { return at(3, 4); }
    void setM34(double v) { at(3, 4) = v; }

    static Transform3D identity() { return {}; }
    static Transform3D translation(double x, double y, double z);
    static Transform3D scale(double sx, double sy, double sz);
    // Rotation by angle about the axis (x, y, z).
    static Transform3D rotation(double angle, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    bool isIdentity() const { return *this == Transform3D(); }
    // this followed by t.
    Transform3D concat(const Transform3D& t) const;
    bool isAffine() const;
    // The 2-D part (projected with perspective at z = 0 around the origin).
    AffineTransform affine() const;
    // Maps a point in the plane z = 0, dividing by w.
    Point apply(Point p) const;
};

}  // namespace platform
