/*
 * Keeps a GL texture together with a pixel buffer that exists only while an update is open.
 * VideoTextureCreate uploads a zeroed image and frees the buffer; after that, each change is a
 * VideoTextureBeginUpdate, a write into data and a VideoTextureCommit. An empty buffer therefore
 * means that no update is open. Without a current context the GL calls are skipped, but the buffer
 * goes through the same steps.
 */
#include "browser/reader/gif/VideoTexture.h"

#include "platform/media/GLContext.h"

namespace browser {
namespace {

constexpr unsigned kTexture2D = 0x0DE1;
constexpr unsigned kMagFilter = 0x2800, kMinFilter = 0x2801, kWrapS = 0x2802, kWrapT = 0x2803;
constexpr int kNearest = 0x2600, kClampToEdge = 0x812F;
constexpr unsigned kUnsignedByte = 0x1401;

template <class F>
F gl(const char* name) {
    return reinterpret_cast<F>(platform::GLContext::procAddress(name));
}

// The range tests depend on the palette formats, and likewise the PVRTC ones, having consecutive
// values. A format added outside these ranges would be uploaded as plain pixels.
bool compressed(int format) {
    return (format >= kGLPalette4RGB8 && format <= kGLPalette8RGB5A1) ||
           (format >= kGLPVRTC4RGB && format <= kGLPVRTC2RGBA);
}

// Specifies the level-0 image from the texture's buffer (whole-image call for compressed formats).
void specify(const VideoTexture& texture, bool replace) {
    // Paletted textures cannot be updated in part, so replace is ignored here and the whole image,
    // palette included, is specified again each time.
    if (compressed(texture.format)) {
        gl<void (*)(unsigned, int, unsigned, int, int, int, int, const void*)>("glCompressedTexImage2D")(
            kTexture2D, 0, static_cast<unsigned>(texture.format), texture.width, texture.height, 0,
            static_cast<int>(texture.data.size()), texture.data.data());
    } else if (replace) {
        gl<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*)>("glTexSubImage2D")(
            kTexture2D, 0, 0, 0, texture.width, texture.height, static_cast<unsigned>(texture.format), kUnsignedByte,
            texture.data.data());
    } else {
        // OpenGL ES 1 does not convert between formats, so the same value serves as internal
        // format and as pixel format.
        gl<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*)>("glTexImage2D")(
            kTexture2D, 0, texture.format, texture.width, texture.height, 0, static_cast<unsigned>(texture.format),
            kUnsignedByte, texture.data.data());
    }
}

bool glAvailable() { return platform::GLContext::currentContext() != nullptr; }

}  // namespace

// Adds the palette, if the format has one, to the packed texels. For kGLPalette8RGB8 at 256 by 128
// that is 768 + 32768 * 8 / 8 = 33536 bytes. Multiplying before dividing keeps the 2-bit and 4-bit
// formats exact: 16 texels at 2 bits give 4 bytes. An unknown format gives 0.
int VideoTextureDataSize(int format, int width, int height) {
    const long long texels = static_cast<long long>(width) * height;
    long long palette = 0;
    int bits = 0;
    switch (format) {
        case kGLAlpha:
        case kGLLuminance:
            bits = 8;
            break;
        case kGLLuminanceAlpha:
            bits = 16;
            break;
        case kGLRGB:
            bits = 24;
            break;
        case kGLRGBA:
        case kGLBGRA:
            bits = 32;
            break;
        case kGLPalette4RGB8:
            palette = 16 * 3, bits = 4;
            break;
        case kGLPalette4RGBA8:
            palette = 16 * 4, bits = 4;
            break;
        case kGLPalette4R5G6B5:
        case kGLPalette4RGBA4:
        case kGLPalette4RGB5A1:
            palette = 16 * 2, bits = 4;
            break;
        case kGLPalette8RGB8:
            palette = 256 * 3, bits = 8;
            break;
        case kGLPalette8RGBA8:
            palette = 256 * 4, bits = 8;
            break;
        case kGLPalette8R5G6B5:
        case kGLPalette8RGBA4:
        case kGLPalette8RGB5A1:
            palette = 256 * 2, bits = 8;
            break;
        case kGLPVRTC4RGB:
        case kGLPVRTC4RGBA:
            bits = 4;
            break;
        case kGLPVRTC2RGB:
        case kGLPVRTC2RGBA:
            bits = 2;
            break;
        default:
            return 0;
    }
    return static_cast<int>(palette + texels * bits / 8);
}

VideoTexture* VideoTextureCreate(int width, int height, int format) {
    auto* texture = new VideoTexture;
    texture->width = width;
    texture->height = height;
    texture->format = format;
    texture->data.assign(static_cast<std::size_t>(VideoTextureDataSize(format, width, height)), 0);
    VideoTextureUpload(texture);
    return texture;
}

void VideoTextureUpload(VideoTexture* texture) {
    if (glAvailable()) {
        gl<void (*)(int, unsigned*)>("glGenTextures")(1, &texture->name);
        gl<void (*)(unsigned, unsigned)>("glBindTexture")(kTexture2D, texture->name);
        auto parameter = gl<void (*)(unsigned, unsigned, int)>("glTexParameteri");
        // The default minifying filter expects mipmaps, and with only level 0 specified the
        // texture would be incomplete and not be sampled.
        parameter(kTexture2D, kMagFilter, kNearest);
        parameter(kTexture2D, kMinFilter, kNearest);
        parameter(kTexture2D, kWrapS, kClampToEdge);
        parameter(kTexture2D, kWrapT, kClampToEdge);
        specify(*texture, false);
    }
    texture->data.clear();
    texture->data.shrink_to_fit();
}

// The record is freed in either case, but the GL name is deleted only under a current context, so
// callers make the texture's own context current first.
void VideoTextureDestroy(VideoTexture* texture) {
    if (!texture) return;
    if (texture->name && glAvailable()) gl<void (*)(int, const unsigned*)>("glDeleteTextures")(1, &texture->name);
    delete texture;
}

// Returns false and leaves the bytes alone when an update is already open. Otherwise the buffer
// comes back at full size and zeroed, so bytes the caller does not write are uploaded as 0.
bool VideoTextureBeginUpdate(VideoTexture* texture) {
    if (!texture->data.empty()) return false;
    texture->data.resize(static_cast<std::size_t>(VideoTextureDataSize(texture->format, texture->width,
                                                                        texture->height)));
    return true;
}

void VideoTextureCommit(VideoTexture* texture) {
    if (texture->name && glAvailable()) {
        gl<void (*)(unsigned, unsigned)>("glBindTexture")(kTexture2D, texture->name);
        specify(*texture, true);
    }
    // Emptying the buffer closes the update; if it stayed filled, the next VideoTextureBeginUpdate
    // would return false.
    texture->data.clear();
    texture->data.shrink_to_fit();
}

}  // namespace browser
