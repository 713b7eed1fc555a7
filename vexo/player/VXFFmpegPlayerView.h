#pragma once
// The FFmpeg player's overlay view with the GL picture behind every other subview.
#include <cstdint>
#include <memory>

#include "vexo/player/VXPlayerView.h"

struct AVFrame;

namespace vexo {

class EAGLView;

class VXFFmpegPlayerView : public VXPlayerView {
public:
    static std::shared_ptr<VXFFmpegPlayerView> create(const platform::Rect& frame = {}) {
        return make<VXFFmpegPlayerView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<platform::View> contentView() const override;
    const std::shared_ptr<EAGLView>& eaglView() const { return glView; }
    // From the core's renderer thread.
    void refreshWithVideoFrameBufferData(const AVFrame* frame);
    // From any thread: the textures are prepared at once on the calling thread; the GL view's layout is
    // posted to the main thread without waiting for it.
    void prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                        uint32_t frameHeight);
    void setScaleMode(int32_t mode);
    void resetFrameBuffer();
    int openGLVersion() const;
    void layoutSubviews() override;

private:
    std::shared_ptr<EAGLView> glView;
};

}  // namespace vexo
