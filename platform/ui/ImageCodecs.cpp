#include "platform/ui/ImageCodecs.h"

#include <cairo.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform::image_codecs {

namespace {

constexpr int kMaxPixels = 1 << 28;  // refuse absurd dimensions instead of allocating gigabytes

cairo_surface_t* newSurface(int w, int h) {
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

inline std::uint32_t premultiply(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::uint32_t* row(cairo_surface_t* s, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            y * cairo_image_surface_get_stride(s));
}

// Unpremultiplied RGBA bytes of a surface.
std::vector<unsigned char> rgbaOf(cairo_surface_t* s, int& w, int& h, bool& hasAlpha) {
    cairo_surface_flush(s);
    w = cairo_image_surface_get_width(s);
    h = cairo_image_surface_get_height(s);
    bool rgb24 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    hasAlpha = false;
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* r = row(s, y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = r[x];
            unsigned a = rgb24 ? 255 : p >> 24;
            unsigned cr = (p >> 16) & 0xFF, cg = (p >> 8) & 0xFF, cb = p & 0xFF;
            if (a != 255) hasAlpha = true;
            if (a != 0 && a != 255) {
                cr = std::min(255u, (cr * 255 + a / 2) / a);
                cg = std::min(255u, (cg * 255 + a / 2) / a);
                cb = std::min(255u, (cb * 255 + a / 2) / a);
            }
            unsigned char* o = &out[(static_cast<size_t>(y) * w + x) * 4];
            o[0] = static_cast<unsigned char>(cr);
            o[1] = static_cast<unsigned char>(cg);
            o[2] = static_cast<unsigned char>(cb);
            o[3] = static_cast<unsigned char>(a);
        }
    }
    return out;
}

// ---- JPEG ----
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(err->jump, 1);
}
void jpegSilence(j_common_ptr, int) {}

// ---- GIF ----
struct GifReader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

int gifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(std::max(0, len)), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

}  // namespace

cairo_surface_t* decodePng(const Data& data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.bytes(), data.length())) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    cairo_surface_t* s = newSurface(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!s) {
        png_image_free(&image);
        return nullptr;
    }
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(s);
        return nullptr;
    }
    int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* r = row(s, y);
        const unsigned char* in = &buf[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x)
            r[x] = premultiply(in[x * 4], in[x * 4 + 1], in[x * 4 + 2], in[x * 4 + 3]);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* decodeJpeg(const Data& data) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    cairo_surface_t* volatile s = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (s) cairo_surface_destroy(s);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.bytes(), static_cast<unsigned long>(data.length()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
    s = newSurface(w, h);
    if (!s) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    std::vector<unsigned char> line(static_cast<size_t>(w) * info.output_components);
    while (info.output_scanline < info.output_height) {
        int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {line.data()};
        jpeg_read_scanlines(&info, rows, 1);
        std::uint32_t* r = row(s, y);
        for (int x = 0; x < w; ++x) {
            if (cmyk) {
                // Adobe writes inverted CMYK.
                unsigned c = line[x * 4], m = line[x * 4 + 1], yy = line[x * 4 + 2], k = line[x * 4 + 3];
                r[x] = premultiply(c * k / 255, m * k / 255, yy * k / 255, 255);
            } else {
                r[x] = premultiply(line[x * 3], line[x * 3 + 1], line[x * 3 + 2], 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* decodeGif(const Data& data) {
    GifReader reader{data.bytes(), data.length(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, gifRead, &error);
    if (!gif) return nullptr;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0) {
        w = frame.ImageDesc.Width;
        h = frame.ImageDesc.Height;
    }
    cairo_surface_t* s = map ? newSurface(w, h) : nullptr;
    if (!s) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    GraphicsControlBlock gcb;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        int cy = d.Top + y;
        if (cy < 0 || cy >= h) continue;
        std::uint32_t* r = row(s, cy);
        for (int x = 0; x < d.Width; ++x) {
            int cx = d.Left + x;
            if (cx < 0 || cx >= w) continue;
            int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
            if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[index];
            r[cx] = premultiply(c.Red, c.Green, c.Blue, 255);
        }
    }
    DGifCloseFile(gif, &error);
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* decodeIco(const Data& data) {
    const unsigned char* p = data.bytes();
    size_t n = data.length();
    auto u16 = [&](size_t o) { return static_cast<unsigned>(p[o] | (p[o + 1] << 8)); };
    auto u32 = [&](size_t o) {
        return static_cast<std::uint32_t>(p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) |
                                          (static_cast<std::uint32_t>(p[o + 3]) << 24));
    };
    if (n < 6 || u16(0) != 0 || u16(2) != 1) return nullptr;
    unsigned count = u16(4);
    if (count == 0 || 6 + 16ull * count > n) return nullptr;
    // The largest entry wins.
    size_t best = 0;
    unsigned bestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        size_t e = 6 + 16 * i;
        unsigned w = p[e] ? p[e] : 256, h = p[e + 1] ? p[e + 1] : 256;
        if (w * h > bestArea) {
            bestArea = w * h;
            best = e;
        }
    }
    std::uint32_t size = u32(best + 8), offset = u32(best + 12);
    if (offset >= n || size > n - offset) return nullptr;
    Data entry(p + offset, size);
    if (size >= 8 && std::memcmp(entry.bytes(), "\x89PNG", 4) == 0) return decodePng(entry);
    // A DIB: header, then XOR pixels (bottom-up, double height), then the AND mask.
    const unsigned char* b = entry.bytes();
    if (size < 40) return nullptr;
    auto b32 = [&](size_t o) {
        return static_cast<std::int32_t>(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) |
                                         (static_cast<std::uint32_t>(b[o + 3]) << 24));
    };
    std::uint32_t headerSize = static_cast<std::uint32_t>(b32(0));
    int w = b32(4), h = b32(8) / 2;
    int bpp = b[14] | (b[15] << 8);
    if (headerSize < 40 || headerSize > size || w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
    if (bpp != 32 && bpp != 24) return nullptr;
    size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    size_t pixels = headerSize;
    if (pixels + stride * h > size) return nullptr;
    bool haveMask = pixels + stride * h + maskStride * h <= size;
    cairo_surface_t* s = newSurface(w, h);
    if (!s) return nullptr;
    bool anyAlpha = false;
    if (bpp == 32)
        for (int y = 0; y < h && !anyAlpha; ++y)
            for (int x = 0; x < w; ++x)
                if (b[pixels + y * stride + x * 4 + 3]) {
                    anyAlpha = true;
                    break;
                }
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = b + pixels + (h - 1 - y) * stride;
        const unsigned char* mask = b + pixels + stride * h + (h - 1 - y) * maskStride;
        std::uint32_t* r = row(s, y);
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = src + x * (bpp / 8);
            unsigned a = (bpp == 32 && anyAlpha) ? px[3] : 255;
            if (!(bpp == 32 && anyAlpha) && haveMask && (mask[x / 8] & (0x80 >> (x % 8)))) a = 0;
            r[x] = premultiply(px[2], px[1], px[0], a);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* decode(const Data& data) {
    const unsigned char* p = data.bytes();
    size_t n = data.length();
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return decodePng(data);
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return decodeJpeg(data);
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return decodeGif(data);
    if (n >= 6 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0) return decodeIco(data);
    return nullptr;
}

Data encodePng(cairo_surface_t* surface) {
    if (!surface) return {};
    int w, h;
    bool hasAlpha;
    std::vector<unsigned char> rgba = rgbaOf(surface, w, h, hasAlpha);
    if (w <= 0 || h <= 0) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return Data(std::move(out));
}

Data encodeJpeg(cairo_surface_t* surface, double quality) {
    if (!surface) return {};
    int w, h;
    bool hasAlpha;
    // Cairo keeps premultiplied pixels, which are the picture laid on black, as the encoder wants them:
    // with a little-endian layout (B, G, R, X in memory) libjpeg reads the rows as they are.
    bool direct = false;
#if defined(JCS_EXTENSIONS) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    cairo_format_t format = cairo_image_surface_get_format(surface);
    direct = format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
#endif
    std::vector<unsigned char> rgba;
    if (direct) {
        cairo_surface_flush(surface);
        w = cairo_image_surface_get_width(surface);
        h = cairo_image_surface_get_height(surface);
    } else {
        rgba = rgbaOf(surface, w, h, hasAlpha);
    }
    if (w <= 0 || h <= 0) return {};
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    unsigned char* volatile buffer = nullptr;
    unsigned long volatile length = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        if (buffer) free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    jpeg_mem_dest(&info, &buf, &len);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = direct ? 4 : 3;
#ifdef JCS_EXTENSIONS
    info.in_color_space = direct ? JCS_EXT_BGRX : JCS_RGB;
#else
    info.in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(static_cast<int>(quality * 100 + 0.5), 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> line(direct ? 0 : static_cast<size_t>(w) * 3);
    while (direct && info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(
            const_cast<std::uint32_t*>(row(surface, static_cast<int>(info.next_scanline))))};
        jpeg_write_scanlines(&info, rows, 1);
    }
    while (info.next_scanline < info.image_height) {
        const unsigned char* in = &rgba[static_cast<size_t>(info.next_scanline) * w * 4];
        for (int x = 0; x < w; ++x) {
            unsigned a = in[x * 4 + 3];
            for (int c = 0; c < 3; ++c) line[x * 3 + c] = static_cast<unsigned char>(in[x * 4 + c] * a / 255);
        }
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    buffer = buf;
    length = len;
    Data out(buffer, length);
    jpeg_destroy_compress(&info);
    free(buf);
    return out;
}

namespace {
int gifWrite(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}
}  // namespace

Data encodeGif(cairo_surface_t* surface) {
    if (!surface) return {};
    int w, h;
    bool hasAlpha;
    std::vector<unsigned char> rgba = rgbaOf(surface, w, h, hasAlpha);
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return {};
    size_t n = static_cast<size_t>(w) * h;
    std::vector<GifByteType> r(n), g(n), b(n), indices(n);
    for (size_t i = 0; i < n; ++i) {
        r[i] = rgba[i * 4];
        g[i] = rgba[i * 4 + 1];
        b[i] = rgba[i * 4 + 2];
    }
    size_t limit = hasAlpha ? 255 : 256;  // one entry stays free for transparency
    std::vector<GifColorType> palette(256);
    // Images with few colours keep them exactly; others are quantized.
    std::map<std::uint32_t, GifByteType> exact;
    for (size_t i = 0; i < n && exact.size() <= limit; ++i) {
        if (hasAlpha && rgba[i * 4 + 3] <= 128) continue;
        std::uint32_t key = (static_cast<std::uint32_t>(r[i]) << 16) | (g[i] << 8) | b[i];
        auto it = exact.find(key);
        if (it == exact.end()) {
            if (exact.size() == limit) {
                exact.emplace(key, 0);  // one too many: quantize instead
                break;
            }
            GifByteType index = static_cast<GifByteType>(exact.size());
            palette[index] = {r[i], g[i], b[i]};
            it = exact.emplace(key, index).first;
        }
        indices[i] = it->second;
    }
    if (exact.size() > limit) {
        int colours = static_cast<int>(limit);
        if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colours, r.data(),
                              g.data(), b.data(), indices.data(), palette.data()) != GIF_OK)
            return {};
    }
    int transparent = NO_TRANSPARENT_COLOR;
    if (hasAlpha) {
        transparent = 255;
        for (size_t i = 0; i < n; ++i)
            if (rgba[i * 4 + 3] <= 128) indices[i] = 255;
    }
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    if (!map) return {};
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return {};
    }
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    if (ok && transparent != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, &indices[static_cast<size_t>(y) * w], w) == GIF_OK;
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) return {};
    return Data(std::move(out));
}

}  // namespace platform::image_codecs
