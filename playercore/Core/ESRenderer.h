#pragma once
// The drawing side of the video view: one process-wide renderer, made by VexoPlayerGetRenderer from the
// makers that the OpenGL ES renderers register. The core only hands it out; it never draws itself.
#include <cstdint>
#include <functional>
#include <memory>

struct AVFrame;

namespace platform {
class GLDrawable;
}

namespace ios_vexo_player {

class ESRenderer {
public:
    virtual ~ESRenderer() = default;
    // Draws one picture of the render event (planes 0-2 and their line sizes) and presents it. With null,
    // draws the last picture again where the current layout and scale mode place it (nothing before the
    // first picture of the current size).
    virtual void render(const AVFrame* picture) = 0;
    // Recreates the drawable's storage for the layer's current size; false when the framebuffer is
    // incomplete.
    virtual bool resizeFromLayer(std::shared_ptr<platform::GLDrawable> layer) = 0;
    // Sizes the textures for a picture and fits it to the drawable; any zero changes nothing. The same
    // sizes again keep the textures and the picture they hold.
    virtual void prepareTextureW(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                                 uint32_t frameHeight) = 0;
    // Draws one black picture.
    virtual void resetFrameBuffer() = 0;
    // 0 fit, 1 fill the height, 2 the picture's own size when it fits the screen height, 3 stretch.
    virtual void setScaleMode(int32_t mode, uint32_t mainScreenWidth, uint32_t mainScreenHeight) = 0;
    // 1 or 2: the OpenGL ES version it draws with.
    virtual int OpenglVersion() = 0;
};

// An ES2 maker answers null when its set-up fails; an ES1 maker may too.
using ESRendererMaker = std::function<ESRenderer*()>;
void SetRendererMakers(ESRendererMaker es2, ESRendererMaker es1);

}  // namespace ios_vexo_player
