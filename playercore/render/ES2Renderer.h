#pragma once
// Draws planar YUV 4:2:0 pictures with OpenGL ES 2: three single-channel textures sampled by the "render"
// shader pair, on a quad placed by the scale mode.
#include <cstdint>
#include <memory>
#include <vector>

#include "playercore/Core/ESRenderer.h"

namespace platform {
class GLContext;
}

namespace ios_vexo_player {

class GLShader;

class ES2Renderer : public ESRenderer {
public:
    // null when the context or the shader pair cannot be set up.
    static ES2Renderer* create();
    ~ES2Renderer() override;

    void render(const AVFrame* picture) override;
    bool resizeFromLayer(std::shared_ptr<platform::GLDrawable> layer) override;
    void prepareTextureW(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                         uint32_t frameHeight) override;
    void resetFrameBuffer() override;
    void setScaleMode(int32_t mode, uint32_t mainScreenWidth, uint32_t mainScreenHeight) override;
    int OpenglVersion() override { return 2; }

private:
    ES2Renderer() = default;
    bool init();
    void setupShader();
    // Uploads the planes and draws them; without planes, draws the picture the textures hold.
    void draw(const uint8_t* const planes[3], const int lineSizes[3], int width, int height);
    void upload(uint32_t texture, const uint8_t* plane, int lineSize, int width, int height, int textureWidth,
                int textureHeight, uint32_t format);

    std::shared_ptr<platform::GLContext> context;
    int backingWidth = 0, backingHeight = 0;
    uint32_t defaultFramebuffer = 0, colorRenderbuffer = 0;
    uint32_t mFrameW = 0, mFrameH = 0, mTexW = 0, mTexH = 0;
    float maxS = 0, maxT = 0;
    float verts[8] = {};
    float nomal_verts[8] = {};
    float texCoords[8] = {};
    float proj[16] = {};
    std::unique_ptr<GLShader> shader;
    uint32_t program = 0;
    uint32_t _YPlanarTexture = 0, _UPlanarTexture = 0, _VPlanarTexture = 0;
    int _positionSlot = 0, _texCoordSlot = 1;
    int _textureUniformY = -1, _textureUniformU = -1, _textureUniformV = -1;
    int _projectionUniform = -1;
    std::vector<uint8_t> _repack;  // rows wider than their texture, cut to the picture's width
    std::vector<uint8_t> _edge;    // the picture's last column or row, repeated into the padding
    bool _pictureHeld = false;     // the textures hold a drawn picture, not only their first fill
};

}  // namespace ios_vexo_player
