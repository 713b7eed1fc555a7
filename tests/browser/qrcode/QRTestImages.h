#pragma once
// Helpers of the QR tests: images flattened on white, their luminance, and reading them with zxing-cpp.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"

namespace qrtest {

// The image drawn over opaque white, grown by `border` white pixels on each side.
inline std::shared_ptr<platform::Image> onWhite(const platform::Image& image, int border = 0) {
    int w = image.pixelWidth() + 2 * border, h = image.pixelHeight() + 2 * border;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, image.surface(), border, border);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto result = platform::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    return result;
}

inline std::vector<std::uint8_t> luminance(const platform::Image& image) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            auto c = image.pixelAt(x, y);
            double a = c.alpha();
            double v = (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) * a + (1 - a);
            out.push_back(static_cast<std::uint8_t>(v * 255 + 0.5));
        }
    }
    return out;
}

// Runs a shell command and answers its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// zbarimg's reading of a PNG file (its raw text, the trailing newline removed).
inline std::string zbarimg(const std::string& path) {
    std::string out = run("zbarimg --raw -q '" + path + "' 2>/dev/null");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace qrtest
