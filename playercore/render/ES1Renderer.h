#pragma once
// Draws RGB565 pictures with the OpenGL ES 1.1 fixed pipeline: one texture on a quad in pixel
// coordinates, placed by the scale mode.
#include <cstdint>
#include <memory>
#include <vector>

#include "playercore/Core/ESRenderer.h"

namespace platform {
class GLContext;
}

namespace ios_vexo_player {

struct ES1Functions;

class ES1Renderer : public ESRenderer {
public:
    // null when no OpenGL ES 1.1 context can be made.
    static ES1Renderer* create();
    ~ES1Renderer() override;

    void render(const AVFrame* picture) override;
    bool resizeFromLayer(std::shared_ptr<platform::GLDrawable> layer) override;
    void prepareTextureW(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                         uint32_t frameHeight) override;
    void resetFrameBuffer() override;
    void setScaleMode(int32_t mode, uint32_t mainScreenWidth, uint32_t mainScreenHeight) override;
    int OpenglVersion() override { return 1; }

private:
    ES1Renderer() = default;
    bool init();
    void draw(const uint8_t* rgb565, int lineSize, int width, int height);
    void setQuad(int width, int height);

    std::shared_ptr<platform::GLContext> context;
    std::unique_ptr<ES1Functions> gl;
    int backingWidth = 0, backingHeight = 0;
    uint32_t defaultFramebuffer = 0, colorRenderbuffer = 0, frameTexture = 0;
    float agVert[8] = {};
    float agCoord[8] = {};
    float agVert_nomal[8] = {};
    unsigned agCount = 4;
    uint32_t mTexW = 0, mTexH = 0, mFrameW = 0, mFrameH = 0;
    std::vector<uint8_t> _rows;  // pictures repacked to rows of exactly width x 2 bytes
    std::vector<uint16_t> _edge;  // the picture's last column or row, repeated into the padding
    bool _pictureHeld = false;   // the texture holds a drawn picture
};

}  // namespace ios_vexo_player
