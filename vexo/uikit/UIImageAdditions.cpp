/*
 * Resizes, crops, masks, merges and converts images, mostly by drawing them into a fresh canvas
 * that becomes the new image. renderImage makes its canvas current by itself, while transformWidth
 * and reflect own a bitmap context and must push it before drawing and pop it after, because the
 * image's drawInRect names no context. The drawInRect functions here paint into whatever context
 * is current and do nothing without one.
 */
#include "vexo/uikit/UIImageAdditions.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/foundation/FileManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/VXLog.h"

namespace vexo::UIImageAdditions {
namespace {

using platform::GraphicsContext;
using platform::Image;
using platform::Rect;
using platform::Size;

bool drawable(Size size) { return size.width >= 1 && size.height >= 1; }

// Runs `draw` in a new image context of the size at scale 1 and answers its image.
template <class Draw>
ImagePtr renderImage(Size size, Draw&& draw) {
    if (!drawable(size)) return nullptr;
    GraphicsContext::beginImageContext(size, false, 1.0);
    draw(*GraphicsContext::current());
    ImagePtr result = GraphicsContext::imageFromCurrentImageContext();
    GraphicsContext::endImageContext();
    return result;
}

// A bitmap context of whole pixels (premultiplied ARGB), the reflections' canvas.
std::unique_ptr<GraphicsContext> reflectionContext(int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    return GraphicsContext::bitmap(Size{static_cast<double>(width), static_cast<double>(height)}, 1.0);
}

}  // namespace

// Finds where the image must be drawn for a content mode. Modes 4 to 12 keep its size and only
// align it, so offsets can turn negative when it is larger; modes 1 and 2 scale it in proportion;
// others answer the rectangle itself, which stretches the image.
Rect convertRect(const Image* image, const Rect& rect, int contentMode) {
    const Size is = image ? image->size() : Size{};
    const double iw = is.width, ih = is.height;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (iw == w && ih == h) return rect;
    auto centred = [&](double W, double H) {
        return Rect(x + std::floor(w / 2 - W / 2), y + std::floor(h / 2 - H / 2), W, H);
    };
    // Whether the image is relatively wider than the rectangle (cross-multiplied, so empty sizes are safe).
    const bool wider = iw * h >= w * ih;
    switch (contentMode) {
        case 7:
            return {x, y + std::floor(h / 2 - ih / 2), iw, ih};
        case 8:
            return {x + (w - iw), y + std::floor(h / 2 - ih / 2), iw, ih};
        case 5:
            return {x + std::floor(w / 2 - iw / 2), y, iw, ih};
        case 6:
            return {x + std::floor(w / 2 - iw / 2), y + std::floor(h - ih), iw, ih};
        case 4:
            return {x + std::floor(w / 2 - iw / 2), y + std::floor(h / 2 - ih / 2), iw, ih};
        case 11:
            return {x, y + std::floor(h - ih), iw, ih};
        case 12:
            return {x + (w - iw), y + (h - ih), iw, ih};
        case 9:
            return {x, y, iw, ih};
        case 10:
            return {x + (w - iw), y, iw, ih};
        case 2:
            if (iw <= 0 || ih <= 0) return rect;
            // A 200 × 100 image over (0, 0, 100, 100) counts as wider, so mode 2 matches the
            // height and overhangs: (-50, 0, 200, 100).
            return wider ? centred(std::floor(iw / ih * h), h) : centred(w, std::floor(ih / iw * w));
        case 1:
            if (iw <= 0 || ih <= 0) return rect;
            // With the same numbers mode 1 matches the width and leaves a band above and below:
            // (0, 25, 100, 50).
            return wider ? centred(w, std::floor(ih / iw * w)) : centred(std::floor(iw / ih * h), h);
        default:
            return rect;
    }
}

void drawInRect(const Image* image, const Rect& rect, int contentMode) {
    GraphicsContext* context = GraphicsContext::current();
    if (!image || !context) return;
    if (image->size() == rect.size) {
        image->drawInRect(rect);
        return;
    }
    const Rect target = convertRect(image, rect, contentMode);
    // Unscaled modes can overhang the rectangle, so they are clipped to it. Mode 1 fits inside;
    // mode 2 overhangs unless the caller has set a clip.
    const bool clip = contentMode != 1 && contentMode != 2;
    context->saveGState();
    if (clip) context->clipToRect(rect);
    image->drawInRect(target);
    context->restoreGState();
}

void drawInRect(const Image* image, const Rect& rect, double radius, int contentMode) {
    GraphicsContext* context = GraphicsContext::current();
    if (!image || !context) return;
    context->saveGState();
    if (radius != 0) {
        // Set inside the saved state and before the nested call, the clip bounds the drawing in
        // mode 2 as well and ends with the restore.
        addRoundedRectToPath(*context, rect, radius);
        context->clip();
    }
    drawInRect(image, rect, contentMode);
    context->restoreGState();
}

void drawInRect(const Image* image, const Rect& rect, double radius) { drawInRect(image, rect, radius, 0); }

// Replaces the context's current path with a closed one. Callers use the path after the state is
// restored, so the path has to outlast the restore while the translation and scale must not.
void addRoundedRectToPath(GraphicsContext& context, const Rect& rect, double radius) {
    context.beginPath();
    context.saveGState();
    if (radius == 0) {
        context.addRect(rect);
    } else {
        // In a space scaled by the radius every corner is an arc of radius 1.
        context.translate(rect.minX(), rect.minY());
        context.scaleBy(radius, radius);
        // A 100 × 40 rectangle with radius 10 becomes 10 × 4 units. The path starts at (10, 2),
        // halfway along the right side, and each arc rounds one corner towards the middle of the
        // next side.
        const double fw = rect.width() / radius, fh = rect.height() / radius;
        context.moveTo(fw, fh / 2);
        context.addArcToPoint(fw, fh, fw / 2, fh, 1);
        context.addArcToPoint(0, fh, 0, fh / 2, 1);
        context.addArcToPoint(0, 0, fw / 2, 0, 1);
        context.addArcToPoint(fw, 0, fw, fh / 2, 1);
    }
    context.closePath();
    context.restoreGState();
}

// Stretches the image to the given size, optionally turned: 1 is a half turn, 2 and 3 are opposite
// quarter turns, others stay upright. The canvas drops fractions of the width and height.
ImagePtr transformWidth(const Image* image, double width, double height, bool rotate, int orientation) {
    if (!image) return nullptr;
    const bool sideways = rotate && (orientation == 2 || orientation == 3);
    // A quarter turn swaps the sides, so for a 100 × 50 result the image is drawn 50 × 100 and the
    // turn makes it fill the canvas.
    const Size drawn = sideways ? Size{height, width} : Size{width, height};
    auto context = reflectionContext(static_cast<int>(width), static_cast<int>(height));
    if (!context) return nullptr;
    GraphicsContext::push(context.get());
    if (rotate) {
        switch (orientation) {
            case 1:
                context->translate(drawn.width, drawn.height);
                context->rotate(std::numbers::pi);
                break;
            case 2:
                // Turning about the origin swings the image off the canvas, and this shift brings
                // it back; drawn.height is the canvas width here, 100 in that example.
                context->translate(drawn.height, 0);
                context->rotate(std::numbers::pi / 2);
                break;
            case 3:
                context->translate(0, drawn.width);
                context->rotate(-std::numbers::pi / 2);
                break;
            default:
                break;
        }
    }
    image->drawInRect(Rect({0, 0}, drawn));
    GraphicsContext::pop();
    return context->makeImage();
}

ImagePtr scaleWithSize(const Image* image, Size size) {
    if (!image) return nullptr;
    return renderImage(size, [&](GraphicsContext&) { image->drawInRect(Rect({0, 0}, size)); });
}

ImagePtr scaleWithSize(const Image* image, Size size, bool keepRatio) {
    if (!keepRatio) return scaleWithSize(image, size);
    if (!image) return nullptr;
    const double iw = image->size().width, ih = image->size().height;
    if (iw <= 0 || ih <= 0) return nullptr;
    const double W = size.width, H = size.height;
    Rect drawn;
    // Compares the ratios without dividing. A 200 × 100 image for 100 × 100 gives 20000 against
    // 10000, so the width is filled and the height becomes 50, starting at 25.
    if (iw * H <= W * ih) {
        const double dw = H * iw / ih;
        drawn = Rect((W - dw) / 2, 0, dw, H);
    } else {
        const double dh = W * ih / iw;
        drawn = Rect(0, (H - dh) / 2, W, dh);
    }
    return renderImage(size, [&](GraphicsContext& context) {
        context.setFillColor(platform::Color::blackColor());
        context.fillRect(Rect({0, 0}, size));
        image->drawInRect(drawn);
    });
}

// The rectangle is where the whole image gets drawn, on a canvas of the image's own size; it does
// not select a part, as in cropWithFrame.
ImagePtr cutImageWithRect(const Image* image, const Rect& rect) {
    if (!image) return nullptr;
    return renderImage(image->size(), [&](GraphicsContext&) { image->drawInRect(rect); });
}

ImagePtr cropWithFrame(const Image* image, const Rect& rect) {
    if (!image) return nullptr;
    return image->croppedToRect(rect);
}

ImagePtr scaleToFitSizeCropIfNeed(const Image* image, Size size) {
    if (!image || image->size().width <= 0) return nullptr;
    // The width decides the scale and surplus height is cut equally at top and bottom: 200 × 400
    // for 100 × 100 scales to 100 × 200, and the crop starts at 50.
    const double scaledHeight = size.width / image->size().width * image->size().height;
    ImagePtr scaled = scaleWithSize(image, {size.width, scaledHeight});
    if (!scaled) return nullptr;
    return cropWithFrame(scaled.get(), Rect(0, (scaledHeight - size.height) / 2, size.width, size.height));
}

ImagePtr scaleWithWidth(const Image* image, double width) {
    if (!image || image->size().width <= 0) return nullptr;
    return scaleWithSize(image, {width, image->size().height / image->size().width * width});
}

ImagePtr scaleWithHeight(const Image* image, double height) {
    if (!image || image->size().height <= 0) return nullptr;
    return scaleWithSize(image, {image->size().width / image->size().height * height, height});
}

ImagePtr setSize(Size size, const Image* image) { return scaleWithSize(image, size); }

ImagePtr VXCreateGradientMask(int width, int height, double length) {
    if (width < 1 || height < 1) return nullptr;
    auto context = GraphicsContext::bitmap(Size{static_cast<double>(width), static_cast<double>(height)}, 1.0,
                                           true, true);
    if (!context) return nullptr;
    const double h = height, span = std::fabs(length);
    // Black where the gradient starts, white |length| further on and beyond. The positive gradient runs
    // up from the bottom edge; the negative one is that gradient turned upside down.
    const platform::Point start = length >= 0 ? platform::Point{0, h} : platform::Point{0, 0};
    const platform::Point end = length >= 0 ? platform::Point{0, h - span} : platform::Point{0, span};
    context->setFillColor(platform::Color::whiteColor());
    context->fillRect(Rect(0, 0, width, h));
    context->drawLinearGradient({platform::Color::blackColor(), platform::Color::whiteColor()}, {0, 1}, start,
                                end, false, true);
    return context->makeImage();
}

namespace {

// Draws the image into a whole-pixel canvas of its size through a 1-pixel-wide mask stretched over
// `maskRect`; `flip` mirrors the image top to bottom.
ImagePtr reflect(const Image* image, int maskHeight, double maskLength, const Rect& maskRect, bool flip) {
    const Size size = image->size();
    auto context = reflectionContext(static_cast<int>(size.width), static_cast<int>(size.height));
    ImagePtr mask = VXCreateGradientMask(1, maskHeight, maskLength);
    if (!context || !mask) return nullptr;
    GraphicsContext::push(context.get());
    context->saveGState();
    // The mask is applied before the flip, so it keeps its own direction while only the image is
    // mirrored.
    context->clipToMask(maskRect, *mask);
    if (flip) {
        context->translate(0, size.height);
        context->scaleBy(1, -1);
    }
    image->drawInRect(Rect({0, 0}, size));
    context->restoreGState();
    GraphicsContext::pop();
    return context->makeImage();
}

}  // namespace

// Mirrors the image under a mask that runs from white at the top to black `height` rows down; -1
// takes the full height. The canvas keeps the image's size, so 30 of 100 rows masks only the top
// 30.
ImagePtr reflectionWithHeight(const Image* image, int height) {
    if (!image) return nullptr;
    const int fullHeight = static_cast<int>(image->size().height);
    if (height == -1) height = fullHeight;
    if (height <= 0) return nullptr;
    return reflect(image, height, height, Rect(0, 0, image->size().width, height), true);
}

ImagePtr reflectionWithAlpha(const Image* image, double alpha) {
    if (!image || alpha <= 0) return nullptr;
    const int h = static_cast<int>(image->size().height);
    // Dividing by alpha lengthens the gradient so that the top edge reaches only that share of
    // white: with 100 rows and alpha 0.5 the length is 200, and the top lies halfway, at mid-grey.
    return reflect(image, h, h * (1 / alpha), Rect(0, image->size().height - h, image->size().width, h),
                   true);
}

ImagePtr reflectionRotatedWithAlpha(const Image* image, double alpha) {
    if (!image || alpha <= 0) return nullptr;
    const int h = static_cast<int>(image->size().height);
    // The negative length puts black at the top and the alpha share of white at the bottom, and
    // the image stays upright.
    return reflect(image, h, -h * (1 / alpha), Rect(0, image->size().height - h, image->size().width, h),
                   false);
}

void saveImage2DocumentWithName(const Image* image, const std::string& name) {
    if (!image) return;
    const std::string path = FileManagerCategory::filePathInDocumentsWithFileName(name);
    if (!platform::FileManager::writeToFile(image->pngData(), path, true)) {
        VXLOG_ERROR(1, "error to save, path:%@\n", path);
    }
}

// Expects tightly packed rows of four bytes per pixel, with both sides cut to whole numbers before
// the row length is worked out. The buffer is only read and need not outlive the call.
ImagePtr imageWithRGBA(const unsigned char* pixels, double width, double height) {
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (!pixels || w < 1 || h < 1) return nullptr;
    // The platform keeps native-endian xRGB words, so the bytes are converted (not shared); the fourth
    // byte carries no alpha and every pixel is opaque.
    ImagePtr image = Image::blank(w, h, 1.0);
    cairo_surface_t* surface = image->surface();
    // Cairo needs this flush before its pixels are touched directly and the dirty mark afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        // Source rows are packed, while surface rows follow the stride, which may include padding.
        // The cast widens the product before it can overflow an int.
        const unsigned char* source = pixels + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, source += 4)
            row[x] =
                0xFF000000u | (std::uint32_t(source[0]) << 16) | (std::uint32_t(source[1]) << 8) | source[2];
    }
    cairo_surface_mark_dirty(surface);
    return image;
}

ImagePtr imageWithTiledImage(const Image* image, Size size) {
    if (!image) return nullptr;
    // The tile is the whole canvas, so one upright tile scaled to the size fills it.
    return renderImage(size, [&](GraphicsContext&) { image->drawInRect(Rect({0, 0}, size)); });
}

// Draws the second image over the first on a canvas of the first's size. Mode 4 centres it
// unscaled, so 40 × 20 on 100 × 100 starts at (30, 40); other modes stretch it over the canvas.
// Without a second image the first is simply redrawn.
ImagePtr mergeAnotherImage(const Image* image, const Image* other, int contentMode) {
    if (!image) return nullptr;
    const Size size = image->size();
    return renderImage(size, [&](GraphicsContext& context) {
        image->drawInRect(Rect({0, 0}, size));
        if (!other) return;
        const Size os = other->size();
        const Rect target = contentMode == 4 ? Rect((size.width - os.width) / 2,
                                                    (size.height - os.height) / 2, os.width, os.height)
                                             : Rect({0, 0}, size);
        context.drawImage(*other, target, platform::BlendMode::Normal, 1.0);
    });
}

}  // namespace vexo::UIImageAdditions
