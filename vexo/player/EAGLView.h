#pragma once
// The video picture: a GL view holding the process-wide renderer of the player core. Frames (from the
// core's renderer thread), texture sizes, layout, scale modes and resets (from the main thread) reach the
// renderer under one lock, so it never runs two operations at once nor draws while its drawable is rebuilt.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/media/GLView.h"

struct AVFrame;

namespace ios_vexo_player {
class ESRenderer;
}

namespace vexo {

class EAGLView : public platform::GLView {
public:
    static std::shared_ptr<EAGLView> create(const platform::Rect& frame = {}) {
        return make<EAGLView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // Whether the device draws with OpenGL ES 2: the device classes 1, 5, 6 and 9 to 13 on system 5.0 or
    // later (for the installed device environment, or the given model and version).
    static bool ShouldUseOpengles2x();
    static bool ShouldUseOpengles2x(const std::string& machine, float systemVersion);

    // The renderer's version; 0 without a renderer.
    int openGLVersion();
    void prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                        uint32_t frameHeight);
    void render(const AVFrame* frame);
    void layoutSubviews() override;
    void setScaleMode(int32_t mode);
    void resetFrameBuffer();
    void presentPixels(const std::uint8_t* rgba, int width, int height) override;

    ios_vexo_player::ESRenderer* renderer() const { return _renderer; }

private:
    ios_vexo_player::ESRenderer* _renderer = nullptr;
    std::mutex _lock;
    uint32_t _textureWidth = 0, _textureHeight = 0, _frameWidth = 0, _frameHeight = 0;
    int32_t _scaleMode = 0;  // 0 fit, 1 fill the height, 2 own size, 3 stretch
};

}  // namespace vexo
