#pragma once
// A reusable 2-D path (the shape of shadows, masks and custom drawing).
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class GraphicsContext;

class Path {
public:
    static Path rect(const Rect& r);
    static Path ellipseInRect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);

    void moveTo(Point p);
    void addLineTo(Point p);
    void addCurveTo(Point end, Point cp1, Point cp2);
    void addQuadCurveTo(Point end, Point cp);
    // Angles in radians; `clockwise` means increasing angles on the screen (y downwards).
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void closePath();
    void append(const Path& other);
    void applyTransform(const AffineTransform& t);

    bool isEmpty() const { return elements_.empty(); }
    // Where the last segment ended.
    Point currentPoint() const { return current_; }
    Rect bounds() const;  // of all points, including control points
    bool containsPoint(Point p, bool evenOdd = false) const;
    // Adds the path to the context's current path.
    void addToContext(GraphicsContext& ctx) const;

private:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3];
    };
    std::vector<Element> elements_;
    Point current_;
    Point start_;
};

}  // namespace platform
