/*
 * Turns a module matrix into packed pixel rows and writes them as a PNG. draw first has layoutRows
 * scale the symbol and add its margin, then hands the rows to libpng through writePng. The rows
 * stay in the object after drawing, until close, the next draw or destruction.
 */
#include "browser/qrcode/QRDraw.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

#include "browser/qrcode/QREncoder.h"

namespace browser {

// clear alone would keep the outer vector's capacity, so shrink_to_fit asks for that to be
// released too. Calling it again is harmless, as the destructors do.
int QRDraw::close() {
    _rows.clear();
    _rows.shrink_to_fit();
    return 0;
}

// A symbol of 21 modules at 4 pixels each gives 4 * (21 + 8) = 116 pixels and 15 bytes a row. Rows
// start zeroed, which leaves the margin light. The path pointer is stored without copying the
// string.
void QRDraw::layoutRows(const char* path, int pixelsPerModule, int symbolSize, const std::uint8_t* modules) {
    _pixelsPerModule = pixelsPerModule;
    _realWidth = pixelsPerModule * (symbolSize + 8);
    _symbolSize = symbolSize;
    _path = path;
    const std::size_t rowBytes = static_cast<std::size_t>(_realWidth / 8 + 1);
    _rows.assign(static_cast<std::size_t>(_realWidth), std::vector<std::uint8_t>(rowBytes, 0));
    for (int y = 0; y < symbolSize; ++y) {
        auto& row = _rows[static_cast<std::size_t>((y + 4) * pixelsPerModule)];
        int bit = 4 * pixelsPerModule;
        for (int x = 0; x < symbolSize; ++x) {
            // The matrix is stored column by column with a fixed stride, whatever the symbol's
            // size, so x selects the stride and y the offset.
            bool dark = modules[x * QREncoder::kMaxSymbolSize + y] != 0;
            for (int i = 0; i < pixelsPerModule; ++i, ++bit) {
                if (dark)
                    row[static_cast<std::size_t>(bit >> 3)] |= static_cast<std::uint8_t>(0x80 >> (bit & 7));
            }
        }
        // Only the first pixel row of a module row is packed; the others are copies of it.
        for (int i = 1; i < pixelsPerModule; ++i)
            _rows[static_cast<std::size_t>((y + 4) * pixelsPerModule + i)] = row;
    }
}

namespace {

// libpng reports errors here; jumping back keeps a write error from ending the process.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Kept apart from draw so that no object with a destructor lives across setjmp.
int writePng(std::FILE* file, int width, std::vector<std::vector<std::uint8_t>>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return 1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return 1;
    }
    // A libpng error during the calls below returns here with a nonzero value, and both structures
    // are freed before failure is reported.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_init_io(png, file);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(width), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // In a greyscale PNG a 1 is white, while these rows use 1 for dark, so libpng flips the bits
    // as it writes.
    png_set_invert_mono(png);
    for (auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

// A null path writes to stdout, which is flushed but left open. For a named file the result of
// fclose counts too, because buffered bytes may fail to reach the disk only then.
int QRDrawPNG::draw(const char* path, int pixelsPerModule, int symbolSize, const std::uint8_t* modules) {
    layoutRows(path, pixelsPerModule, symbolSize, modules);
    std::FILE* file = path != nullptr ? std::fopen(path, "wb") : stdout;
    if (file == nullptr) return 1;
    int answer = writePng(file, _realWidth, _rows);
    if (path != nullptr) {
        if (std::fclose(file) != 0) answer = 1;
    } else {
        std::fflush(file);
    }
    return answer;
}

}  // namespace browser
