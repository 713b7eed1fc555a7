#pragma once
// Image file decoding and encoding into and out of cairo ARGB32 surfaces.
#include "platform/base/Data.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::image_codecs {

// A new ARGB32 surface (caller owns), or nullptr when the bytes are not a PNG, JPEG, GIF or ICO image.
cairo_surface_t* decode(const Data& data);
cairo_surface_t* decodePng(const Data& data);
cairo_surface_t* decodeJpeg(const Data& data);
cairo_surface_t* decodeGif(const Data& data);
cairo_surface_t* decodeIco(const Data& data);

Data encodePng(cairo_surface_t* surface);
// quality 0…1; transparent pixels are flattened onto black.
Data encodeJpeg(cairo_surface_t* surface, double quality);
// A single-frame GIF: exact colours when there are few, else quantized; pixels at half alpha or less become
// transparent.
Data encodeGif(cairo_surface_t* surface);

}  // namespace platform::image_codecs
