/*
 * Wraps a cairo context in a drawing interface with its own colours, alpha, shadow and mask clips,
 * and keeps per-thread stacks that decide which context is current. Line settings, the blend
 * operator, the clip and the transform live in cairo, while colours, alpha and shadow live in
 * state_, so saveGState and restoreGState must move both together. Fills, strokes and image draws
 * pass through withShadow, which paints the shape once into an off-screen shadow and once for
 * real. A mask clip diverts later drawing into a cairo group that reaches the target only when
 * restoreGState closes it. Image contexts are bitmaps owned by a second stack beside the current
 * one, and makeImage copies their pixels out.
 */
#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewContentDrawing.h"

namespace platform {

namespace {
// The contexts a view is drawing its content into now, once per open bracket (main thread).
std::vector<const GraphicsContext*>& viewContentContexts() {
    static std::vector<const GraphicsContext*> contexts;
    return contexts;
}
}  // namespace

void beginViewContent(const GraphicsContext& context) { viewContentContexts().push_back(&context); }

// Searches from the newest entry because a context is listed once per open bracket, so ending an
// inner bracket leaves the outer one in force. An end with no matching begin does nothing.
void endViewContent(const GraphicsContext& context) {
    auto& contexts = viewContentContexts();
    auto it = std::find(contexts.rbegin(), contexts.rend(), &context);
    // A reverse iterator's base() points one past the element it names, so the iterator is stepped
    // once before converting to hit the found entry itself.
    if (it != contexts.rend()) contexts.erase(std::next(it).base());
}

bool isDrawingViewContent(const GraphicsContext& context) {
    const auto& contexts = viewContentContexts();
    return std::find(contexts.begin(), contexts.end(), &context) != contexts.end();
}


namespace {

// Holds bare pointers and owns nothing: whoever pushes a context must keep it alive until it is
// popped. Being thread_local, a context pushed on one thread is not current on another.
std::vector<GraphicsContext*>& contextStack() {
    static thread_local std::vector<GraphicsContext*> stack;
    return stack;
}
// Owns the bitmaps made by beginImageContext, while contextStack holds plain pointers to the same
// objects.
std::vector<std::unique_ptr<GraphicsContext>>& imageContexts() {
    static thread_local std::vector<std::unique_ptr<GraphicsContext>> owned;
    return owned;
}

// The return after the switch covers a value outside the enumerators and falls back to normal
// painting. The switch has no default, so a compiler can warn when a new BlendMode is left out.
cairo_operator_t toCairo(BlendMode m) {
    switch (m) {
        case BlendMode::Normal:
            return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn:
            return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut:
            return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::Xor:
            return CAIRO_OPERATOR_XOR;
    }
    return CAIRO_OPERATOR_OVER;
}

// Three box blurs approximate a gaussian of the given radius (in pixels) on an A8 surface.
void blurAlpha(cairo_surface_t* s, double radius) {
    // Half the radius becomes the reach of each box on either side: radius 4 gives r = 2 and a
    // window of 5 pixels. A radius that rounds to zero leaves the surface untouched.
    int r = static_cast<int>(std::lround(radius / 2));
    if (r < 1) return;
    // Cairo requires a flush before its pixels are accessed directly, and mark_dirty after they
    // are changed.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    // Sized for the longer side so that one buffer serves both rows and columns.
    std::vector<unsigned char> tmp(static_cast<size_t>(std::max(w, h)));
    // Blurs one line in place with a sliding sum, so the cost per pixel does not grow with r. step
    // is the byte distance between neighbours: 1 along a row, stride down a column. Pixels beyond
    // the ends count as zero but still weigh in the divisor, so edges fade out; with r = 2 a lone
    // 255 becomes 51 over five pixels.
    auto pass = [&](unsigned char* base, int count, int step) {
        int sum = 0, window = 2 * r + 1;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < count) ? base[i * step] : 0;
        for (int i = 0; i < count; ++i) {
            // Results go to tmp first because the sum still has to subtract original values up to
            // r positions behind the current one.
            tmp[i] = static_cast<unsigned char>(sum / window);
            int add = i + r + 1, drop = i - r;
            if (add < count) sum += base[add * step];
            if (drop >= 0) sum -= base[drop * step];
        }
        for (int i = 0; i < count; ++i) base[i * step] = tmp[i];
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y) pass(d + y * stride, w, 1);
        for (int x = 0; x < w; ++x) pass(d + x, h, stride);
    }
    cairo_surface_mark_dirty(s);
}

// Argument order matters: cairo_matrix_init takes xx, yx, xy, yy, x0, y0, which matches a, b, c,
// d, tx, ty. ctm() reads the fields back in the same order.
cairo_matrix_t toMatrix(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// The pattern that paints an image over rect (stretched).
cairo_pattern_t* imagePattern(const Image& image, const Rect& r) {
    // The caller receives the only reference to the pattern created here and must destroy it after
    // setting it as a source.
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface());
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    // A cairo pattern matrix maps user space to image pixels, so the factor is pixels per user
    // unit. A 20-pixel-wide image over a rect at x = 5 with width 10 gives sx = 2: x = 5 maps to
    // pixel 0 and x = 15 to pixel 20. The lower bound on the divisor avoids dividing by zero.
    double sx = image.pixelWidth() / std::max(1e-9, r.width());
    double sy = image.pixelHeight() / std::max(1e-9, r.height());
    cairo_matrix_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -r.x(), -r.y());
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels, so filtering at the border does not mix in transparency.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

}  // namespace

// Creates a context over its own pixel surface, with user space measured in points: the matrix is
// scaled once here so callers draw in units of size. The context keeps the requested size, even
// where the surface was rounded up to whole pixels. A scale of zero or less counts as 1.
std::unique_ptr<GraphicsContext> GraphicsContext::bitmap(Size size, double scale, bool opaque, bool rgb24) {
    if (scale <= 0) scale = 1;
    // Rounds up so that a partial pixel still gets room, but subtracts a tiny amount first so
    // floating-point noise does not add one: 100.2 gives 101, while 100.0000000001 gives 100. The
    // minimum of 1 keeps an empty size drawable.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    cairo_surface_t* s = cairo_image_surface_create(rgb24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Painted before the scale is set and before any drawing, so an opaque bitmap starts out solid
    // black instead of transparent.
    if (opaque || rgb24) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    auto ctx = std::make_unique<GraphicsContext>(cr, size, scale);
    ctx->owns_ = true;
    ctx->surface_ = s;
    return ctx;
}

// Draws straight into the caller's memory without copying it, so data must outlive the context.
// Unlike bitmap(), it does not clear anything: pixels already there stay visible under new
// drawing. Returns null when the buffer cannot serve as a cairo surface.
std::unique_ptr<GraphicsContext> GraphicsContext::overPixels(unsigned char* data, int w, int h,
                                                             int bytesPerRow, bool rgb24, double scale) {
    cairo_format_t format = rgb24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // The row length may exceed the minimum, which allows padded rows, but it has to stay a
    // multiple of 4. For w = 10 both formats need at least 40 bytes per row.
    if (!data || w <= 0 || h <= 0 || bytesPerRow < cairo_format_stride_for_width(format, w) ||
        bytesPerRow % 4 != 0)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, format, w, h, bytesPerRow);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (scale <= 0) scale = 1;
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    // The size is given in points, so 200 pixels at scale 2 are reported as 100.
    auto ctx = std::make_unique<GraphicsContext>(cr, Size{w / scale, h / scale}, scale);
    ctx->owns_ = true;
    ctx->surface_ = s;
    return ctx;
}

// Does not take ownership of cr: only the two factories set owns_ and surface_ afterwards. The
// line width is set because cairo's own default is 2.
GraphicsContext::GraphicsContext(cairo_t* cr, Size size, double scale) : cr_(cr), size_(size), scale_(scale) {
    cairo_set_line_width(cr_, 1.0);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 10);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

GraphicsContext::~GraphicsContext() {
    // A context wrapped around a foreign cairo_t leaves it alone, since its creator still has to
    // release it.
    if (owns_) {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
}

// The innermost pushed context of this thread, or null when none is pushed.
GraphicsContext* GraphicsContext::current() {
    auto& s = contextStack();
    return s.empty() ? nullptr : s.back();
}
void GraphicsContext::push(GraphicsContext* c) { contextStack().push_back(c); }
void GraphicsContext::pop() {
    auto& s = contextStack();
    if (!s.empty()) s.pop_back();
}

// The new bitmap is stored in imageContexts before its pointer is pushed, so the owner exists for
// as long as the pointer is in use. Each call needs a matching endImageContext.
void GraphicsContext::beginImageContext(Size size, bool opaque, double scale) {
    if (scale <= 0) scale = Screen::mainScreen()->scale();  // 0 means the main screen's scale
    imageContexts().push_back(bitmap(size, scale, opaque));
    push(imageContexts().back().get());
}

// Gives null unless the newest image context is also the current one, for instance when another
// context has been pushed on top of it. The result is a copy, so drawing can go on afterwards
// without changing it.
std::shared_ptr<Image> GraphicsContext::imageFromCurrentImageContext() {
    auto& owned = imageContexts();
    if (owned.empty() || current() != owned.back().get()) return nullptr;
    return owned.back()->makeImage();
}

void GraphicsContext::endImageContext() {
    auto& owned = imageContexts();
    if (owned.empty()) return;
    // The pointer must leave contextStack before pop_back destroys the context it refers to.
    if (current() == owned.back().get()) pop();
    owned.pop_back();
}

// Saves cairo's half of the state and the state_ half as one level. Colours, alpha and shadow
// carry over into the new level.
void GraphicsContext::saveGState() {
    cairo_save(cr_);
    stack_.push_back(state_);
    // The new level starts with no mask groups of its own, so restoreGState closes just the groups
    // opened since this save. The outer count comes back with the saved state_.
    state_.maskGroups = 0;
}

void GraphicsContext::restoreGState() {
    // An unmatched restore is ignored, which keeps cairo_restore from running without a matching
    // cairo_save.
    if (stack_.empty()) return;
    // Closes mask groups from the innermost outwards. Each one undoes clipToMask's steps in
    // reverse order: the group ends and becomes the source, it is painted through its mask, and
    // then the save made before the group is dropped.
    for (int i = 0; i < state_.maskGroups && !masks_.empty(); ++i) {
        std::shared_ptr<Image> mask = masks_.back();
        masks_.pop_back();
        cairo_pop_group_to_source(cr_);
        cairo_save(cr_);
        // The mask was rendered in device pixels for the whole target, so it has to be laid down
        // at (0, 0) without the current transform.
        cairo_identity_matrix(cr_);
        cairo_mask_surface(cr_, mask->surface(), 0, 0);
        cairo_restore(cr_);
        cairo_restore(cr_);  // the save made by clipToMask
    }
    cairo_restore(cr_);
    state_ = stack_.back();
    stack_.pop_back();
}

void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::scaleBy(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double angle) { cairo_rotate(cr_, angle); }
void GraphicsContext::concat(const AffineTransform& t) {
    cairo_matrix_t m = toMatrix(t);
    cairo_transform(cr_, &m);
}
// Includes the scale applied when the context was created: a fresh bitmap at scale 2 reports a = 2
// and d = 2.
AffineTransform GraphicsContext::ctm() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}
// Replaces the whole matrix, including the creation scale, so a matrix passed here must already
// map to device pixels. Values taken from ctm() fit; to add to the present transform, use concat.
void GraphicsContext::setCTM(const AffineTransform& t) {
    cairo_matrix_t m = toMatrix(t);
    cairo_set_matrix(cr_, &m);
}

// Only stored here. Colour and alpha are combined in setSource at the moment of drawing, so a
// later setAlpha still affects a colour set earlier.
void GraphicsContext::setFillColor(const Color& c) { state_.fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { state_.stroke = c; }
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, w); }
void GraphicsContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}
void GraphicsContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}
// An empty list switches dashing off, because cairo treats zero dashes as a solid line.
void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}
void GraphicsContext::setMiterLimit(double limit) { cairo_set_miter_limit(cr_, limit); }
void GraphicsContext::setAlpha(double a) { state_.alpha = std::clamp(a, 0.0, 1.0); }
double GraphicsContext::alpha() const { return state_.alpha; }
void GraphicsContext::setBlendMode(BlendMode mode) { cairo_set_operator(cr_, toCairo(mode)); }
void GraphicsContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}
// A clear colour turns the shadow off, which spares the off-screen pass in drawShadow.
void GraphicsContext::setShadow(Size offset, double blur, const Color& color) {
    state_.shadowOffset = offset;
    state_.shadowBlur = blur;
    state_.shadowColor = color;
    state_.hasShadow = !color.isClear();
}
void GraphicsContext::clearShadow() { state_.hasShadow = false; }

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void GraphicsContext::addLineTo(double x, double y) {
    if (!cairo_has_current_point(cr_))
        cairo_move_to(cr_, x, y);
    else
        cairo_line_to(cr_, x, y);
}
void GraphicsContext::addCurveTo(double a, double b, double c, double d, double x, double y) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, a, b);
    cairo_curve_to(cr_, a, b, c, d, x, y);
}
// Cairo has only cubic curves, so the quadratic one is raised to a cubic with the same shape. Each
// cubic control point lies two thirds of the way from an end point to the single control point:
// from (0,0) via (3,3) to (6,0) they are (2,2) and (4,2). Without a current point, the curve
// starts at the control point.
void GraphicsContext::addQuadCurveTo(double cpx, double cpy, double x, double y) {
    double x0 = cpx, y0 = cpy;
    if (cairo_has_current_point(cr_))
        cairo_get_current_point(cr_, &x0, &y0);
    else
        cairo_move_to(cr_, cpx, cpy);
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x),
                   y + 2.0 / 3 * (cpy - y), x, y);
}
// clockwise selects the sweep with decreasing angles. Cairo joins an existing current point to the
// start of the arc with a straight line; call beginPath or moveTo first where that line is
// unwanted.
void GraphicsContext::addArc(double x, double y, double r, double a0, double a1, bool clockwise) {
    if (clockwise)
        cairo_arc_negative(cr_, x, y, r, a0, a1);
    else
        cairo_arc(cr_, x, y, r, a0, a1);
}
// Rounds the corner at (x1,y1): a line runs to the first tangent point, then an arc of radius r
// leads to the second. For (0,0), (10,0), (10,10) and r = 2, the line ends at (8,0), the centre is
// (8,2) and the arc ends at (10,2). The path stops there and does not continue to (x2,y2).
void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double r) {
    double x0 = x1, y0 = y1;
    if (cairo_has_current_point(cr_))
        cairo_get_current_point(cr_, &x0, &y0);
    else
        cairo_move_to(cr_, x1, y1);
    // The circle tangent to both lines (x0,y0)-(x1,y1) and (x1,y1)-(x2,y2).
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // Without two directions or a radius there is no corner to round, and a zero length would
    // divide by zero below, so a plain line goes to the corner point.
    if (la == 0 || lb == 0 || r == 0) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    double cosA = ax * bx + ay * by;
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
    double angle = std::acos(std::clamp(cosA, -1.0, 1.0));
    // The two lines are parallel here, either straight on or doubling back. No circle fits in the
    // corner, and the tangent distance or the bisector length below would break down.
    if (std::fabs(std::sin(angle)) < 1e-9) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    // Distance from the corner to both tangent points. At a right angle tan(45°) is 1, so it
    // equals r.
    double dist = r / std::tan(angle / 2);
    double tx0 = x1 + ax * dist, ty0 = y1 + ay * dist, tx1 = x1 + bx * dist, ty1 = y1 + by * dist;
    double bisx = ax + bx, bisy = ay + by, bl = std::hypot(bisx, bisy);
    // Distance from the corner to the centre along the bisector, about 2.83 for r = 2 at a right
    // angle.
    double cd = r / std::sin(angle / 2);
    double cx = x1 + bisx / bl * cd, cy = y1 + bisy / bl * cd;
    double s0 = std::atan2(ty0 - cy, tx0 - cx), s1 = std::atan2(ty1 - cy, tx1 - cx);
    cairo_line_to(cr_, tx0, ty0);
    // The sign tells which way the path turns and so which sweep gives the short arc. In the
    // example above the cross product is -1, and cairo_arc runs from -90° to 0°; the other call
    // would go the long way round.
    double cross = ax * by - ay * bx;
    if (cross > 0)
        cairo_arc_negative(cr_, cx, cy, r, s0, s1);
    else
        cairo_arc(cr_, cx, cy, r, s0, s1);
}
void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height()); }
void GraphicsContext::addEllipseInRect(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // A unit circle is drawn under a stretched matrix. The matrix is restored before any stroke,
    // so the pen keeps an even width, and the path survives because cairo_restore does not touch
    // it.
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    // Starts a fresh subpath, otherwise cairo would draw a line from the current point to the
    // start of the ellipse.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}
void GraphicsContext::addRoundedRect(const Rect& r0, double radius) {
    Rect r = r0.standardized();
    // Limits the radius to half the shorter side so opposite corners cannot overlap: a 100 by 20
    // rect with radius 15 gets radius 10 and fully round ends. Zero or negative radii become a
    // plain rect.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        addRect(r);
        return;
    }
    cairo_new_sub_path(cr_);
    // The four corners follow one another with increasing angles, and cairo_arc adds the straight
    // edges between them by itself.
    cairo_arc(cr_, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}
void GraphicsContext::closePath() { cairo_close_path(cr_); }
bool GraphicsContext::isPathEmpty() const {
    cairo_path_t* p = cairo_copy_path(cr_);
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}
// Returns (0, 0) when the path has no current point, which cannot be told apart from a real point
// at the origin.
Point GraphicsContext::currentPoint() const {
    double x = 0, y = 0;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
    return {x, y};
}

void GraphicsContext::setSource(const Color& c) {
    if (c.pattern()) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(c.pattern()->surface());
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // Maps user units to pattern pixels, so a 20-pixel tile at scale 2 repeats every 10 units.
        // Tiling is anchored at the user-space origin, not at the shape being filled.
        cairo_matrix_init_scale(&m, c.pattern()->scale(), c.pattern()->scale());
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr_, p);
        // cairo_set_source holds its own reference, so ours is released straight away.
        cairo_pattern_destroy(p);
        return;
    }
    cairo_set_source_rgba(cr_, c.red(), c.green(), c.blue(), c.alpha() * state_.alpha);
}

void GraphicsContext::drawShadow(const std::function<void(cairo_t*)>& shape, Size offset, double blur,
                                 const Color& color) {
    // Work in device pixels over the clip area, grown by the blur.
    double x1, y1, x2, y2;
    // The extents are in user space. All four corners are converted, because under a rotation any
    // of them can become the device minimum or maximum.
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    double dx1 = 1e18, dy1 = 1e18, dx2 = -1e18, dy2 = -1e18;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr_, &x, &y);
        dx1 = std::min(dx1, x);
        dy1 = std::min(dy1, y);
        dx2 = std::max(dx2, x);
        dy2 = std::max(dy2, y);
    }
    // Offset and blur are scaled to pixels but not run through the current transform, so rotating
    // the context does not turn the shadow's direction. At scale 2 a blur of 4 gives a pad of 10.
    double ox = offset.width * scale_, oy = offset.height * scale_, pad = blur * scale_ + 2;
    // Growing by the offset on both sides keeps shapes that lie outside the clip but cast their
    // shadow into it.
    dx1 = std::floor(dx1 - pad - std::fabs(ox));
    dy1 = std::floor(dy1 - pad - std::fabs(oy));
    dx2 = std::ceil(dx2 + pad + std::fabs(ox));
    dy2 = std::ceil(dy2 + pad + std::fabs(oy));
    int w = static_cast<int>(dx2 - dx1), h = static_cast<int>(dy2 - dy1);
    // Skips the shadow when the surface would exceed 67,108,864 pixels, which is 8192 by 8192. The
    // shape itself is still drawn by withShadow.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1 << 26)) return;
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* sc = cairo_create(a8);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The shadow surface's pixel (0, 0) is device pixel (dx1, dy1); it is masked back offset by (ox, oy).
    m.x0 -= dx1;
    m.y0 -= dy1;
    cairo_set_matrix(sc, &m);
    // The shape is painted solid because only its coverage matters here. The shadow's colour and
    // the context alpha come in once, when the mask is laid down.
    cairo_set_source_rgba(sc, 0, 0, 0, 1);
    shape(sc);
    cairo_destroy(sc);
    blurAlpha(a8, blur * scale_);
    cairo_save(cr_);
    // The blurred surface is already in device pixels, so the transform must not be applied a
    // second time.
    cairo_identity_matrix(cr_);
    cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha() * state_.alpha);
    cairo_mask_surface(cr_, a8, dx1 + ox, dy1 + oy);
    cairo_restore(cr_);
    cairo_surface_destroy(a8);
}

// Calls paint up to twice with different contexts, the shadow first so that the shape covers it. A
// paint function must therefore draw on the context it is given and compare it with cr_ when the
// real pass needs its own colour or alpha.
void GraphicsContext::withShadow(const std::function<void(cairo_t*)>& paint) {
    if (state_.hasShadow) drawShadow(paint, state_.shadowOffset, state_.shadowBlur, state_.shadowColor);
    paint(cr_);
}

void GraphicsContext::fillOrStroke(bool fill, bool evenOdd) {
    // The path is copied since painting consumes it and it may be needed for both passes. Its
    // points are in user space, and the shadow context has the same matrix apart from a shifted
    // origin, so it can be appended to either one.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    double lw = cairo_get_line_width(cr_);
    cairo_line_cap_t cap = cairo_get_line_cap(cr_);
    cairo_line_join_t join = cairo_get_line_join(cr_);
    withShadow([&](cairo_t* c) {
        cairo_new_path(c);
        cairo_append_path(c, path);
        cairo_set_fill_rule(c, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // The shadow context keeps the solid source set by drawShadow; the fill or stroke colour
        // belongs to the real pass alone.
        if (c == cr_) setSource(fill ? state_.fill : state_.stroke);
        if (fill) {
            cairo_fill(c);
        } else {
            // The shadow context starts with cairo's defaults, so these values are carried over
            // from cr_.
            cairo_set_line_width(c, lw);
            cairo_set_line_cap(c, cap);
            cairo_set_line_join(c, join);
            cairo_stroke(c);
        }
    });
    // Winding is the resting state between calls; clipToRect, for one, clips with whatever rule is
    // set.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_path_destroy(path);
}

void GraphicsContext::drawPath(PathDrawingMode mode) {
    // fillOrStroke leaves the path empty, so a mode that fills and then strokes needs this copy to
    // put it back. The fill comes first, which leaves the whole stroke width visible on top.
    cairo_path_t* path = cairo_copy_path(cr_);
    bool eo = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    if (mode != PathDrawingMode::Stroke) fillOrStroke(true, eo);
    if (mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
        mode == PathDrawingMode::EOFillStroke) {
        cairo_new_path(cr_);
        cairo_append_path(cr_, path);
        fillOrStroke(false, false);
    }
    cairo_path_destroy(path);
    cairo_new_path(cr_);
}

void GraphicsContext::fillPath() { fillOrStroke(true, false); }
void GraphicsContext::eoFillPath() { fillOrStroke(true, true); }
void GraphicsContext::strokePath() { fillOrStroke(false, false); }

void GraphicsContext::fillRect(const Rect& r) {
    // Any path under construction is dropped here, as in the other rect, ellipse and segment
    // helpers; the path is not part of what cairo_save keeps.
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}
void GraphicsContext::strokeRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}
void GraphicsContext::strokeRect(const Rect& r, double width) {
    cairo_save(cr_);
    cairo_set_line_width(cr_, width);
    strokeRect(r);
    cairo_restore(cr_);
}
// While a view draws its own content straight over the views beneath it, the view has no picture of its
// own to clear: what lies beneath shows through, and nothing is erased.
void GraphicsContext::clearRect(const Rect& r) {
    if (isDrawingViewContent(*this)) return;
    cairo_save(cr_);
    // The clear operator is set inside a save, so the caller's blend mode returns afterwards. The
    // fill goes directly to cairo, which keeps the colour, alpha and shadow in state_ out of it.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    addRect(r);
    cairo_fill(cr_);
    cairo_restore(cr_);
}
void GraphicsContext::fillEllipseInRect(const Rect& r) {
    cairo_new_path(cr_);
    addEllipseInRect(r);
    fillPath();
}
void GraphicsContext::strokeEllipseInRect(const Rect& r) {
    cairo_new_path(cr_);
    addEllipseInRect(r);
    strokePath();
}
void GraphicsContext::strokeLineSegments(const std::vector<Point>& pts) {
    cairo_new_path(cr_);
    // Points are taken in pairs, so five points give two segments and the last one is ignored.
    // Writing i + 1 < size also handles an empty list, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        cairo_move_to(cr_, pts[i].x, pts[i].y);
        cairo_line_to(cr_, pts[i + 1].x, pts[i + 1].y);
    }
    strokePath();
}

// Narrows the existing clip and uses up the path. A clip can only shrink, so getting a larger one
// back takes restoreGState.
void GraphicsContext::clip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}
void GraphicsContext::eoClip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void GraphicsContext::clipToRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    cairo_clip(cr_);
}

// Must be called between saveGState and restoreGState, since restoreGState is what closes the
// group and paints it. Until then the drawing is not in the target surface. Several masks may be
// set in one level; they nest, and each further one narrows the result.
void GraphicsContext::clipToMask(const Rect& r, const Image& mask) {
    // Render the mask in device space now; the drawing that follows goes to a group that is masked with it
    // when the graphics state is restored.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    double dw = 0, dh = 0;
    cairo_surface_t* t = cairo_get_target(cr_);
    // An image target gives its exact pixel size; otherwise the size is worked out from points and
    // scale.
    if (cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE) {
        dw = cairo_image_surface_get_width(t);
        dh = cairo_image_surface_get_height(t);
    } else {
        dw = size_.width * scale_;
        dh = size_.height * scale_;
    }
    cairo_restore(cr_);
    bool opaque = true;
    {
        cairo_surface_flush(mask.surface());
        // A single pixel that is not fully opaque is enough to have the mask read by its alpha.
        // Formats other than ARGB32 skip the scan and count as opaque.
        if (cairo_image_surface_get_format(mask.surface()) == CAIRO_FORMAT_ARGB32) {
            for (int y = 0; y < mask.pixelHeight() && opaque; ++y) {
                const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(
                    cairo_image_surface_get_data(mask.surface()) +
                    y * cairo_image_surface_get_stride(mask.surface()));
                for (int x = 0; x < mask.pixelWidth(); ++x)
                    if ((row[x] >> 24) != 0xFF) {
                        opaque = false;
                        break;
                    }
            }
        }
    }
    auto alphaSurface = Image::blank(static_cast<int>(dw), static_cast<int>(dh));
    cairo_t* mc = cairo_create(alphaSurface->surface());
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // With the same transform, r lands on the same device pixels in the mask as it would in the
    // target.
    cairo_set_matrix(mc, &m);
    if (opaque) {
        // A mask without transparency is read by its luminance: white shows, black hides.
        auto lum = Image::blank(mask.pixelWidth(), mask.pixelHeight());
        cairo_surface_flush(mask.surface());
        cairo_surface_t* ls = lum->surface();
        for (int y = 0; y < mask.pixelHeight(); ++y) {
            const std::uint32_t* in =
                reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(mask.surface()) +
                                                       y * cairo_image_surface_get_stride(mask.surface()));
            std::uint32_t* out = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(ls) +
                                                                  y * cairo_image_surface_get_stride(ls));
            for (int x = 0; x < mask.pixelWidth(); ++x) {
                unsigned r = (in[x] >> 16) & 0xFF, g = (in[x] >> 8) & 0xFF, b = in[x] & 0xFF;
                // The weights add up to 1000, so white stays 255 and black 0, while pure red gives
                // 76.
                unsigned l = (r * 299 + g * 587 + b * 114) / 1000;
                // Cairo's ARGB32 is premultiplied, so no colour channel may exceed alpha; writing
                // the same value to all four keeps the pixel valid. cairo_mask_surface later uses
                // only the alpha.
                out[x] = (l << 24) | (l << 16) | (l << 8) | l;
            }
        }
        cairo_surface_mark_dirty(ls);
        cairo_pattern_t* p = imagePattern(*lum, r);
        cairo_set_source(mc, p);
        cairo_pattern_destroy(p);
    } else {
        cairo_pattern_t* p = imagePattern(mask, r);
        cairo_set_source(mc, p);
        cairo_pattern_destroy(p);
    }
    // Filling just r matters because the padded pattern would otherwise spread the mask's edge
    // pixels over the whole surface.
    cairo_rectangle(mc, r.x(), r.y(), r.width(), r.height());
    cairo_fill(mc);
    cairo_destroy(mc);
    // This save pairs with the second cairo_restore in restoreGState's loop. The save, the group,
    // the masks_ entry and the counter must stay in step, or later restores would undo the wrong
    // level.
    cairo_save(cr_);
    cairo_push_group(cr_);
    masks_.push_back(alphaSurface);
    state_.maskGroups++;
}

Rect GraphicsContext::clipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return {x1, y1, x2 - x1, y2 - y1};
}

namespace {
void addStops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<double>& locations,
              double alpha) {
    // Colours without a location are spread evenly: three colours and no locations give 0, 0.5 and
    // 1. A single colour sits at 0, which avoids dividing by zero.
    for (size_t i = 0; i < colors.size(); ++i) {
        double loc = i < locations.size()
                         ? locations[i]
                         : (colors.size() == 1 ? 0 : static_cast<double>(i) / (colors.size() - 1));
        const Color& c = colors[i];
        cairo_pattern_add_color_stop_rgba(p, loc, c.red(), c.green(), c.blue(), c.alpha() * alpha);
    }
}
}  // namespace

// Paints the whole current clip, so callers clip to a shape first. Shadows do not apply to
// gradients.
void GraphicsContext::drawLinearGradient(const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point start, Point end,
                                         bool extendStart, bool extendEnd) {
    if (colors.empty()) return;
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(p, colors, locations, state_.alpha);
    cairo_save(cr_);
    if (extendStart || extendEnd) {
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        if (!(extendStart && extendEnd)) {
            // Clip to the half-plane beyond the non-extended end.
            double dx = end.x - start.x, dy = end.y - start.y, big = 1e6;
            double len = std::hypot(dx, dy);
            if (len > 0) {
                dx /= len;
                dy /= len;
                // Cairo can only extend a gradient at both ends or at neither, so for one end it
                // is padded on both sides and the unwanted side is cut off. From (0,0) to (0,100)
                // with only extendStart, from is (0,100) and sgn is -1, which leaves the area y <=
                // 100. The 1e6 stands in for infinity.
                Point from = extendStart ? end : start;
                double sgn = extendStart ? -1 : 1;
                double nx = -dy * big, ny = dx * big;
                cairo_move_to(cr_, from.x + nx, from.y + ny);
                cairo_line_to(cr_, from.x - nx, from.y - ny);
                cairo_line_to(cr_, from.x - nx + sgn * dx * big, from.y - ny + sgn * dy * big);
                cairo_line_to(cr_, from.x + nx + sgn * dx * big, from.y + ny + sgn * dy * big);
                cairo_close_path(cr_);
                cairo_clip(cr_);
            }
        }
    } else {
        // Nothing is painted before the start or beyond the end.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    }
    cairo_set_source(cr_, p);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
}

void GraphicsContext::drawRadialGradient(const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point c0, double r0, Point c1,
                                         double r1) {
    if (colors.empty()) return;
    cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
    addStops(p, colors, locations, state_.alpha);
    cairo_set_source(cr_, p);
    // Cairo pads gradients by default, so the end colours continue outside the circles up to the
    // current clip.
    cairo_paint(cr_);
    cairo_pattern_destroy(p);
}

// Draws the image stretched into r, or in nine parts when it has cap insets. The blend mode
// applies to this call only, and alpha is multiplied with the context's own.
void GraphicsContext::drawImage(const Image& image, const Rect& r, BlendMode mode, double alpha) {
    if (r.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) return;
    double a = alpha * state_.alpha;
    cairo_save(cr_);
    cairo_set_operator(cr_, toCairo(mode));
    auto paintPart = [&](cairo_t* c, const Rect& src, const Rect& dst) {
        // src in points of the image, dst in user space.
        if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
        cairo_save(c);
        cairo_rectangle(c, dst.x(), dst.y(), dst.width(), dst.height());
        // The clip limits the paint to dst; with a padded pattern, cairo_paint would otherwise
        // fill everything around it.
        cairo_clip(c);
        // Sample only the source part, so that stretching never blends in the neighbouring pixels.
        double s = image.scale();
        bool whole = src.x() == 0 && src.y() == 0 && src.width() * s >= image.pixelWidth() &&
                     src.height() * s >= image.pixelHeight();
        // The whole-image branch takes an extra reference so that both branches can be released
        // the same way below; the pattern keeps its own reference.
        cairo_surface_t* part =
            whole ? cairo_surface_reference(image.surface())
                  : cairo_surface_create_for_rectangle(image.surface(), src.x() * s, src.y() * s,
                                                       src.width() * s, src.height() * s);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(part);
        cairo_surface_destroy(part);
        cairo_matrix_t m;
        cairo_matrix_init_identity(&m);
        // Pixels per user unit: a source 10 points wide at scale 2 drawn 40 units wide gives 20 /
        // 40 = 0.5.
        cairo_matrix_scale(&m, src.width() * s / dst.width(), src.height() * s / dst.height());
        cairo_matrix_translate(&m, -dst.x(), -dst.y());
        cairo_pattern_set_matrix(p, &m);
        cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_set_source(c, p);
        // Alpha is left out of the shadow pass because drawShadow applies the context alpha itself
        // when it lays the shadow down.
        if (c == cr_)
            cairo_paint_with_alpha(c, a);
        else
            cairo_paint(c);
        cairo_pattern_destroy(p);
        cairo_restore(c);
    };
    auto paint = [&](cairo_t* c) {
        Size is = image.size();
        if (!image.isStretchable()) {
            paintPart(c, Rect(0, 0, is.width, is.height), r);
            return;
        }
        const EdgeInsets& k = image.capInsets();
        double l = k.left, t = k.top, rr = k.right, b = k.bottom;
        // Caps shrink proportionally when the destination is smaller than both caps together.
        double fx = (l + rr) > r.width() && (l + rr) > 0 ? r.width() / (l + rr) : 1;
        double fy = (t + b) > r.height() && (t + b) > 0 ? r.height() / (t + b) : 1;
        double dl = l * fx, dr = rr * fx, dt = t * fy, db = b * fy;
        // Four edges on each axis bound three columns and three rows. Corners keep their size,
        // edges stretch along one axis and the centre along both.
        double sx[4] = {0, l, is.width - rr, is.width};
        double sy[4] = {0, t, is.height - b, is.height};
        double dx[4] = {r.x(), r.x() + dl, r.maxX() - dr, r.maxX()};
        double dy[4] = {r.y(), r.y() + dt, r.maxY() - db, r.maxY()};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                paintPart(c, Rect(sx[j], sy[i], sx[j + 1] - sx[j], sy[i + 1] - sy[i]),
                          Rect(dx[j], dy[i], dx[j + 1] - dx[j], dy[i + 1] - dy[i]));
    };
    withShadow(paint);
    cairo_restore(cr_);
}

// The first tile starts at the corner of r, and a tile covers its pixel size divided by the image
// scale: 20 pixels at scale 2 repeat every 10 units. Tiles at the far edges are cut off by the
// clip.
void GraphicsContext::drawTiledImage(const Image& image, const Rect& r) {
    cairo_save(cr_);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, image.scale(), image.scale());
    cairo_matrix_translate(&m, -r.x(), -r.y());
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr_, p);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, state_.alpha);
    cairo_pattern_destroy(p);
    cairo_restore(cr_);
}

std::shared_ptr<Image> GraphicsContext::takeImage() const {
    // Anything but an ARGB32 surface goes through makeImage, which paints it into a new image.
    // Without a surface the result is null.
    if (!surface_ || cairo_image_surface_get_format(surface_) != CAIRO_FORMAT_ARGB32) return makeImage();
    // Completes pending drawing before the surface itself is handed on, with no pixel copy made
    // here.
    cairo_surface_flush(surface_);
    return Image::fromSurface(surface_, scale_);
}

// Copies the surface pixel for pixel and passes scale_ along, so the image has the same size in
// points. Drawing still held in an open clipToMask group is not included, because it reaches
// surface_ only at restoreGState.
std::shared_ptr<Image> GraphicsContext::makeImage() const {
    if (!surface_) return nullptr;
    cairo_surface_flush(surface_);
    int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    auto img = Image::blank(w, h, scale_);
    cairo_t* c = cairo_create(img->surface());
    cairo_set_source_surface(c, surface_, 0, 0);
    // The source operator replaces the destination pixels, alpha included, instead of blending
    // over them.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_destroy(c);
    return img;
}

}  // namespace platform
