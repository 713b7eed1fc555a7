/*
 * Pairs a cairo image surface with a scale, so that a picture has a size in pixels and, divided by
 * the scale, one in points. Pictures come from encoded data, files, named resources, existing
 * surfaces or a plain fill. Variants that change only the caps or the scale share the surface
 * through its reference count, while resizing and cropping paint into a new one. Named pictures
 * are kept in a shared cache behind a mutex. Drawing is handed to the current GraphicsContext.
 */
#include "platform/ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/foundation/Singletons.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageCodecs.h"
#include "platform/ui/ResourceLookup.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {

// `mutex` guards `images`, whose keys are names with directory and extension, such as
// "icons/back.png".
struct NamedImageCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Image>> images;
};

std::shared_ptr<NamedImageCache> namedCache() { return Singletons::get<NamedImageCache>(); }

bool readFile(const std::string& path, Data& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra parentheses keep this from being read as a function declaration. An empty file
    // gives empty data and still counts as read.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out = Data(std::move(bytes));
    return true;
}

// Splits at the last dot, but only when it follows the last slash: "v1.2/icon" has no extension,
// "v1.2/icon.png" has "png". `ext` is set in both cases.
std::string stripExtension(const std::string& name, std::string& ext) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        ext = name.substr(dot + 1);
        return name.substr(0, dot);
    }
    ext.clear();
    return name;
}

}  // namespace

// Takes over one reference to the surface, which the destructor gives back; a caller that goes on
// using the surface must add a reference first, as fromSurface does. A scale of zero or less
// becomes 1, so size can divide by it.
Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1) {}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    return std::make_shared<Image>(cairo_surface_reference(surface), scale);
}

// A new ARGB32 surface starts fully transparent, so a clear fill needs no painting. Negative sizes
// are taken as 0.
std::shared_ptr<Image> Image::blank(int w, int h, double scale, Color fill) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(0, w), std::max(0, h));
    if (!fill.isClear()) {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, fill.red(), fill.green(), fill.blue(), fill.alpha());
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    return std::make_shared<Image>(s, scale);
}

std::shared_ptr<Image> Image::imageWithData(const Data& data, double scale) {
    cairo_surface_t* s = image_codecs::decode(data);
    if (!s) return nullptr;
    return std::make_shared<Image>(s, scale);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    Data data;
    if (!readFile(path, data)) return nullptr;
    std::string ext;
    std::string base = stripExtension(path, ext);
    double scale = base.size() >= 3 && base.compare(base.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
    return imageWithData(data, scale);
}

// Tries the double-size file first on a screen of scale 2 or more, then the plain file, then on
// smaller screens the double-size one. The lock is held only for the two cache accesses, so
// loading blocks no other caller; two threads may load the same name, and the later store stays in
// the cache.
std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    std::string ext;
    std::string base = stripExtension(name, ext);
    if (ext.empty()) ext = "png";
    const std::string key = base + "." + ext;  // "icon" and "icon.png" are the same image
    auto cache = namedCache();
    {
        std::lock_guard<std::mutex> lock(cache->mutex);
        auto it = cache->images.find(key);
        if (it != cache->images.end()) return it->second;
    }
    std::string directory;
    size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) {
        directory = base.substr(0, slash);
        base = base.substr(slash + 1);
    }
    std::shared_ptr<Image> image;
    bool want2x = Screen::mainScreen()->scale() >= 2;
    if (want2x && base.find("@2x") == std::string::npos) {
        std::string path = resource_lookup::pathForResource(base + "@2x", ext, directory);
        if (!path.empty()) image = imageWithContentsOfFile(path);
    }
    if (!image) {
        std::string path = resource_lookup::pathForResource(base, ext, directory);
        if (!path.empty()) image = imageWithContentsOfFile(path);
    }
    if (!image && !want2x) {
        // A package with only the double-size picture still shows it, at its point size.
        std::string path = resource_lookup::pathForResource(base + "@2x", ext, directory);
        if (!path.empty()) image = imageWithContentsOfFile(path);
    }
    // A miss is not remembered, so a name that was not found is looked up again next time.
    if (image) {
        std::lock_guard<std::mutex> lock(cache->mutex);
        cache->images[key] = image;
    }
    return image;
}

// Pictures already handed out live on through their shared pointers. The next imageNamed loads
// afresh, choosing by the screen scale of that moment.
void Image::clearCache() {
    auto cache = namedCache();
    std::lock_guard<std::mutex> lock(cache->mutex);
    cache->images.clear();
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

// Leaves one point between the caps to stretch: 21 points wide with a left cap of 10 gives a right
// cap of 21 - 10 - 1 = 10. A cap of 0 sets the opposite one to 0 too, leaving that axis without
// caps.
std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    auto img = std::make_shared<Image>(cairo_surface_reference(surface_), scale_);
    Size s = size();
    double l = std::max(0, leftCapWidth), t = std::max(0, topCapHeight);
    img->caps_.left = l;
    img->caps_.top = t;
    img->caps_.right = l > 0 ? std::max(0.0, s.width - l - 1) : 0;
    img->caps_.bottom = t > 0 ? std::max(0.0, s.height - t - 1) : 0;
    img->stretchable_ = l > 0 || t > 0;
    return img;
}

// Takes the insets as given; when they are all zero the result is not stretchable.
std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& caps) const {
    auto img = std::make_shared<Image>(cairo_surface_reference(surface_), scale_);
    img->caps_ = caps;
    img->stretchable_ = caps != EdgeInsets();
    return img;
}

Data Image::pngData() const { return image_codecs::encodePng(surface_); }
Data Image::jpegData(double quality) const { return image_codecs::encodeJpeg(surface_, quality); }
Data Image::gifData() const { return image_codecs::encodeGif(surface_); }

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clearColor();
    // Cairo asks for a flush before its pixels are read directly, so that pending drawing is in
    // memory.
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t px = reinterpret_cast<const std::uint32_t*>(row)[x];
    // The top byte of RGB24 is unused, so such a pixel counts as opaque.
    double a = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24 ? 255 : (px >> 24) & 0xFF;
    if (a == 0) return Color::clearColor();
    double r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    // Stored channels are premultiplied, so dividing by alpha restores the colour: red 64 at alpha
    // 128 gives 0.5. The cap at 1 covers a channel larger than its alpha.
    return {std::min(1.0, r / a), std::min(1.0, g / a), std::min(1.0, b / a), a / 255.0};
}

// The size is in points and the result keeps this scale: 25 points at scale 2 make 50 pixels. At
// least one pixel is kept each way.
std::shared_ptr<Image> Image::scaledToSize(Size s) const {
    int w = std::max(1, static_cast<int>(std::lround(s.width * scale_)));
    int h = std::max(1, static_cast<int>(std::lround(s.height * scale_)));
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    // The scale must be set before the source, because cairo fixes a source to the transform in
    // force when it is set.
    cairo_scale(cr, static_cast<double>(w) / pixelWidth(), static_cast<double>(h) / pixelHeight());
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels, so the filter does not blend the borders with transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::make_shared<Image>(out, scale_);
}

// The rectangle is in pixels and is cut to the picture: 40 by 40 at (80, 80) of a 100 by 100
// picture gives 20 by 20. Nothing left gives nullptr.
std::shared_ptr<Image> Image::croppedToRect(const Rect& r) const {
    Rect px = r.integral().intersection(Rect(0, 0, pixelWidth(), pixelHeight()));
    if (px.isNull() || px.isEmpty()) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(px.width()),
                                                      static_cast<int>(px.height()));
    cairo_t* cr = cairo_create(out);
    // The negative offset brings the crop's corner to the origin of the new surface.
    cairo_set_source_surface(cr, surface_, -px.x(), -px.y());
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::make_shared<Image>(out, scale_);
}

// The pixels are shared and only the size in points changes; the caps are not carried over.
std::shared_ptr<Image> Image::withScale(double scale) const {
    auto img = std::make_shared<Image>(cairo_surface_reference(surface_), scale);
    return img;
}

// Does nothing when there is no current context.
void Image::drawInRect(const Rect& rect) const {
    if (GraphicsContext* ctx = GraphicsContext::current()) ctx->drawImage(*this, rect);
}

void Image::drawAtPoint(Point p) const { drawInRect(Rect(p, size())); }

}  // namespace platform
