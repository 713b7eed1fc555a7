#pragma once
// 2-D drawing over cairo: paths, fills, strokes, clipping, gradients, shadows, images and text.
// User space is in points with y growing downwards; a bitmap context has a scale (pixels per point).
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor
};
enum class PathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };

class GraphicsContext {
public:
    // A bitmap context of size × scale pixels, premultiplied ARGB32 (cleared to transparent, or to opaque
    // black when `opaque`); or RGB24 when `rgb24` (no alpha channel).
    static std::unique_ptr<GraphicsContext> bitmap(Size size, double scale = 1.0, bool opaque = false,
                                                   bool rgb24 = false);
    // A context over the caller's pixels (kept by the caller, 32 bits per pixel, native-endian ARGB, alpha
    // premultiplied; or RGB24 with the top byte unused); nullptr when the row length does not suit the
    // format.
    static std::unique_ptr<GraphicsContext> overPixels(unsigned char* data, int pixelWidth, int pixelHeight,
                                                       int bytesPerRow, bool rgb24 = false,
                                                       double scale = 1.0);
    // Draws into an existing cairo context (not owned), whose user space is already in points.
    GraphicsContext(cairo_t* cr, Size size, double scale);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return cr_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }

    // The context that drawRect and image drawing use when none is passed (a stack, main thread).
    static GraphicsContext* current();
    static void push(GraphicsContext* context);
    static void pop();
    // Bitmap image contexts on the current stack.
    static void beginImageContext(Size size, bool opaque = false, double scale = 0);
    static std::shared_ptr<Image> imageFromCurrentImageContext();
    static void endImageContext();

    void saveGState();
    void restoreGState();

    void translate(double x, double y);
    void scaleBy(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& t);
    AffineTransform ctm() const;
    void setCTM(const AffineTransform& t);

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setMiterLimit(double limit);
    void setAlpha(double alpha);
    double alpha() const;
    void setBlendMode(BlendMode mode);
    void setShouldAntialias(bool on);
    // Shadow for the following fills, strokes and images: offset (y down), blur radius and colour.
    void setShadow(Size offset, double blur, const Color& color);
    void clearShadow();

    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    void addQuadCurveTo(double cpx, double cpy, double x, double y);
    // An arc around (x, y); angles in radians; `clockwise` true means decreasing angles.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void closePath();
    bool isPathEmpty() const;
    Point currentPoint() const;

    void drawPath(PathDrawingMode mode);
    void fillPath();
    void eoFillPath();
    void strokePath();
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void strokeRect(const Rect& r, double width);
    void clearRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);
    void strokeLineSegments(const std::vector<Point>& points);

    void clip();
    void eoClip();
    void clipToRect(const Rect& r);
    // Clips to the mask image's alpha (or luminance when it has no alpha) stretched over r.
    void clipToMask(const Rect& r, const Image& mask);
    Rect clipBoundingBox() const;

    // A linear gradient between two points with up to any number of stops (locations 0…1; evenly spread
    // when empty), extended past both ends when `extend`.
    void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                            Point start, Point end, bool extendStart = false, bool extendEnd = false);
    void drawRadialGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                            Point startCenter, double startRadius, Point endCenter, double endRadius);

    // Draws an image stretched to r (honouring its caps when it is stretchable), at alpha and blend.
    void drawImage(const Image& image, const Rect& r, BlendMode mode = BlendMode::Normal, double alpha = 1.0);
    void drawTiledImage(const Image& image, const Rect& r);

    // Text position and matrix, for text lines drawn at the text position.
    void setTextPosition(double x, double y) { textPosition_ = {x, y}; }
    Point textPosition() const { return textPosition_; }
    void setTextMatrix(const AffineTransform& t) { textMatrix_ = t; }
    AffineTransform textMatrix() const { return textMatrix_; }

    // For bitmap contexts: the pixels as an image (copied).
    std::shared_ptr<Image> makeImage() const;
    // The same without a copy: the image takes over the context's pixels, so it is for a context that is
    // about to go (whatever it drew afterwards would show in the image).
    std::shared_ptr<Image> takeImage() const;
    cairo_surface_t* surface() const { return surface_; }

    // Runs `paint` (which draws with the current transform into the given cairo context) with the current
    // shadow underneath when one is set. Layer rendering uses it for its shadows too.
    void withShadow(const std::function<void(cairo_t*)>& paint);
    // Draws a blurred shadow of what `shape` paints, in `color`, offset in points.
    void drawShadow(const std::function<void(cairo_t*)>& shape, Size offset, double blur, const Color& color);

    // Makes the fill colour (with the context's alpha) cairo's source, for text drawn with pango.
    void useFillColorAsSource() { setSource(state_.fill); }
    const Color& fillColor() const { return state_.fill; }

private:
    void setSource(const Color& c);
    void fillOrStroke(bool fill, bool evenOdd);

    struct State {
        Color fill{0, 0, 0, 1};
        Color stroke{0, 0, 0, 1};
        double alpha = 1;
        Size shadowOffset;
        double shadowBlur = 0;
        Color shadowColor;
        bool hasShadow = false;
        int maskGroups = 0;  // groups pushed by clipToMask, masked when this state is restored
    };

    cairo_t* cr_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    bool owns_ = false;
    Size size_;
    double scale_ = 1;
    State state_;
    std::vector<std::shared_ptr<Image>> masks_;  // the mask of each group pushed by clipToMask
    std::vector<State> stack_;
    Point textPosition_;
    AffineTransform textMatrix_;
};

}  // namespace platform
