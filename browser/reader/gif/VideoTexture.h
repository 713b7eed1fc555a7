#pragma once
// The GL texture a frame producer uploads its frames into, with the data-size rule of the uncompressed,
// paletted and PVRTC formats. The GL calls need the player's context current on the calling thread; with
// none current the record and its buffers are kept without a GL texture.
#include <cstdint>
#include <vector>

namespace browser {

// The formats by their GL values.
inline constexpr int kGLAlpha = 0x1906, kGLLuminance = 0x1909, kGLLuminanceAlpha = 0x190A, kGLRGB = 0x1907,
                     kGLRGBA = 0x1908, kGLBGRA = 0x80E1;
inline constexpr int kGLPalette4RGB8 = 0x8B90, kGLPalette4RGBA8 = 0x8B91, kGLPalette4R5G6B5 = 0x8B92,
                     kGLPalette4RGBA4 = 0x8B93, kGLPalette4RGB5A1 = 0x8B94, kGLPalette8RGB8 = 0x8B95,
                     kGLPalette8RGBA8 = 0x8B96, kGLPalette8R5G6B5 = 0x8B97, kGLPalette8RGBA4 = 0x8B98,
                     kGLPalette8RGB5A1 = 0x8B99;
inline constexpr int kGLPVRTC4RGB = 0x8C00, kGLPVRTC2RGB = 0x8C01, kGLPVRTC4RGBA = 0x8C02, kGLPVRTC2RGBA = 0x8C03;

struct VideoTexture {
    unsigned name = 0;  // the GL texture, 0 when none
    int format = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;  // the pending pixel buffer; empty when none
};

// Palette bytes plus width × height × bits per texel / 8; 0 for a format this system does not know.
int VideoTextureDataSize(int format, int width, int height);
VideoTexture* VideoTextureCreate(int width, int height, int format);
void VideoTextureUpload(VideoTexture* texture);
void VideoTextureDestroy(VideoTexture* texture);
// A buffer of the format's size when none is pending (true); false when one is.
bool VideoTextureBeginUpdate(VideoTexture* texture);
void VideoTextureCommit(VideoTexture* texture);

}  // namespace browser
