/*
 * Shows OpenGL frames in a view. The view's size in pixels is cached under a mutex whenever frame
 * or bounds change, so a rendering thread can ask for it without touching the view's geometry. A
 * presented frame is converted to a cairo image on the calling thread, then set as the layer's
 * contents on the main thread if its size still matches.
 */
#include "platform/media/GLView.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace platform {

void GLView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setOpaque(true);
    updatePixelSize();
}

void GLView::setFrame(const Rect& frame) {
    // The base class goes first, because updatePixelSize reads the bounds it sets.
    View::setFrame(frame);
    updatePixelSize();
}

void GLView::setBounds(const Rect& bounds) {
    View::setBounds(bounds);
    updatePixelSize();
}

void GLView::updatePixelSize() {
    double scale = layer().contentsScale() > 0 ? layer().contentsScale() : 1.0;
    Rect b = bounds();
    std::lock_guard l(_sizeMutex);
    // Rounded to the nearest pixel, halves upward: a width of 10.25 at scale 2 is 20.5 and gives
    // 21.
    _pixelWidth = static_cast<int>(std::lround(b.size.width * scale));
    _pixelHeight = static_cast<int>(std::lround(b.size.height * scale));
}

void GLView::drawablePixelSize(int& width, int& height) const {
    std::lock_guard l(_sizeMutex);
    width = _pixelWidth;
    height = _pixelHeight;
}

void GLView::presentPixels(const std::uint8_t* rgba, int width, int height) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are found by cairo's stride, which is in bytes and may exceed width * 4.
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, in += 4) {
            // GL's colour is taken as already premultiplied; alpha below a channel is raised to keep it
            // valid.
            std::uint32_t r = in[0], g = in[1], b = in[2], a = in[3];
            // Premultiplied colour needs every channel to be at most alpha. Red 200 with alpha 128
            // becomes alpha 200, stored as 0xC8C80000.
            a = std::max({a, r, g, b});
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that the pixels were written directly, or it may go on using cached
    // content.
    cairo_surface_mark_dirty(surface);
    double scale = layer().contentsScale() > 0 ? layer().contentsScale() : 1.0;
    auto image = Image::fromSurface(surface, scale);
    cairo_surface_destroy(surface);
    // A weak pointer, so a queued frame does not keep a closed view alive.
    std::weak_ptr<GLView> weak = std::static_pointer_cast<GLView>(sharedView());
    auto apply = [weak, image, width, height] {
        auto self = weak.lock();
        if (!self) return;
        // A frame drawn for a size the view no longer has (presented from another thread while the view
        // was resized) would stretch over what was drawn for the new size: it is left out.
        int currentWidth = 0, currentHeight = 0;
        self->drawablePixelSize(currentWidth, currentHeight);
        if (currentWidth != width || currentHeight != height) return;
        self->layer().setContents(image);
        // Counts the frames really shown; those left out for their size are not included.
        ++self->_presents;
    };
    if (RunLoop::isMainThread()) {
        apply();
    } else {
        // From another thread the frame appears only when the main loop runs the block, so
        // presentCount may not have risen when this returns.
        RunLoop::main().post(apply);
    }
}

std::shared_ptr<Image> GLView::presentedImage() const { return layer().contents(); }

std::uint64_t GLView::presentCount() const { return _presents; }

}  // namespace platform
