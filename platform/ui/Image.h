#pragma once
// A bitmap image: premultiplied ARGB32 pixels with a scale (pixels per point), optionally stretchable with
// caps (nine-slice). Decodes PNG, JPEG, GIF (first frame) and ICO; encodes PNG and JPEG.
#include <memory>
#include <string>

#include "platform/base/Data.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image : public std::enable_shared_from_this<Image> {
public:
    // Takes a reference to an ARGB32 (or RGB24) cairo image surface.
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale = 1.0);
    // A new transparent (or filled) image of the given pixel size.
    static std::shared_ptr<Image> blank(int pixelWidth, int pixelHeight, double scale = 1.0,
                                        Color fill = Color::clearColor());
    // An image of the application package by name ("icon", "icon.png", "Images/x.png"); "@2x" variants are
    // used at screen scale 2. Cached by name until Image::clearCache (or a singleton reset).
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    static void clearCache();
    // From a file; a name ending in "@2x" before its extension gives scale 2. Not cached.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    // Decodes PNG, JPEG, GIF (first frame) or ICO bytes; nullptr when the bytes are none of these.
    static std::shared_ptr<Image> imageWithData(const Data& data, double scale = 1.0);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const;  // in points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_; }

    // Caps in points; 0 when not stretchable.
    int leftCapWidth() const { return static_cast<int>(caps_.left); }
    int topCapHeight() const { return static_cast<int>(caps_.top); }
    const EdgeInsets& capInsets() const { return caps_; }
    bool isStretchable() const { return stretchable_; }
    // The classic stretchable image: the column at leftCapWidth and the row at topCapHeight stretch
    // (a zero cap leaves that axis scaled as a whole).
    std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
    // The middle area between the insets is stretched; the corners keep their size.
    std::shared_ptr<Image> resizableImage(const EdgeInsets& capInsets) const;

    Data pngData() const;
    // quality 0…1.
    Data jpegData(double quality) const;
    // Up to 256 colours (quantized when there are more); pixels at half alpha or less become transparent.
    Data gifData() const;

    // The unpremultiplied colour of a pixel (pixel coordinates).
    Color pixelAt(int x, int y) const;

    // A copy scaled to a size in points (at this image's scale), cropped to a rect in pixels, or sharing
    // the pixels at another scale.
    std::shared_ptr<Image> scaledToSize(Size size) const;
    std::shared_ptr<Image> croppedToRect(const Rect& pixelRect) const;
    std::shared_ptr<Image> withScale(double scale) const;

    // Draws into the current graphics context.
    void drawInRect(const Rect& rect) const;
    void drawAtPoint(Point p) const;

    Image(cairo_surface_t* surface, double scale);

private:
    cairo_surface_t* surface_ = nullptr;
    double scale_ = 1;
    EdgeInsets caps_;
    bool stretchable_ = false;
};

}  // namespace platform
