#pragma once
// The GIF frame producer: decodes a GIF's frames with giflib into 8-bit paletted texture frames (a 768-byte
// RGB palette, then one index per texel), keeping the canvas between frames by their disposal, placing
// local colour maps from the top of the palette, and starting again at the end when looping.
#include <array>
#include <memory>
#include <optional>

#include "browser/reader/gif/Video.h"

struct GifFileType;

namespace browser {

class GifVideo : public Video {
public:
    // The largest texture side; a frame wider or higher than this is a corrupt stream.
    static constexpr int kLargestSide = 1024;

    // Null when the bytes are no GIF or the picture needs a texture side above 1024.
    static std::shared_ptr<GifVideo> initWithSource(VideoSource* source, std::shared_ptr<platform::GLContext> context);
    GifVideo(VideoSource* source, std::shared_ptr<platform::GLContext> context);
    ~GifVideo() override;

    // The texture side for a picture side: 128, 256, 512 or 1024 for a side below each, else the side.
    static int textureSide(int side);

    std::optional<VideoFrame> dataForNextFrame(float* displayTime, bool* shouldStop, int recurseCount) override;
    void allocTex() override;
    void resetState() override;
    void frameClipScale(float* scale) const override;
    platform::Size frameSize() const override;
    int frameNum() const;

private:
    bool decoderOpen() const { return _gifinfo != nullptr; }
    std::optional<VideoFrame> endOrFailure(float* displayTime, bool* shouldStop, int recurseCount);

    GifFileType* _gifinfo = nullptr;
    int _transindex = 0;
    int _disposal = 0;
    bool _trans = false;
    bool _bestQuality = false;
    bool _readingFrame = false;
    std::optional<std::vector<std::uint8_t>> _prevFrame;
    std::optional<std::vector<std::uint8_t>> _disposeFrame;
    int _curPalOffs = 0;
    int _paletteOffset = 0;  // the index offset of the map in use
    std::array<std::uint8_t, 768> _curPal{};
};

}  // namespace browser
