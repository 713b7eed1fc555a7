/*
 * Draws planar YUV pictures with a shader that samples three textures, one full size for Y and two
 * of half size for U and V. resizeFromLayer fixes the backing size, prepareTextureW then sizes the
 * textures, fits the quad and hands the arrays to the shader, and render uploads the planes, draws
 * and presents. The quad is in clip coordinates, where 1 is the edge of the view, so scale modes
 * are fractions of the backing. setScaleMode changes the quad and redraws the planes the textures
 * still hold.
 */
#include "playercore/render/ES2Renderer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/media/GLContext.h"
#include "playercore/render/ContextScope.h"
#include "playercore/render/GLShader.h"
#include "playercore/render/RenderTiming.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace ios_vexo_player {
namespace {

// x and y are half extents: 1 and 1 cover the whole view, 0.75 and 1 leave an eighth of the width
// free on each side. The corners run top left, top right, bottom left, bottom right, matching the
// order of the texture coordinates.
void setQuad(float* quad, float x, float y) {
    const float corners[8] = {-x, y, x, y, -x, -y, x, -y};
    std::copy(corners, corners + 8, quad);
}

}  // namespace

ES2Renderer* ES2Renderer::create() {
    auto* renderer = new ES2Renderer();
    if (!renderer->init()) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

bool ES2Renderer::init() {
    context = platform::GLContext::create(platform::kGLRenderingAPIOpenGLES2);
    if (!context) return false;
    ContextScope current(context);
    if (!current) return false;
    // Compiling the shader needs the current context, and a failure here returns before any
    // framebuffer exists. The locations are read back from the shader and kept, so that drawing
    // does not look names up.
    shader = GLShader::initWithFileName(
        "render", {{"position", 0}, {"texture", 1}},
        {{"yTexture", 0}, {"uTexture", 1}, {"vTexture", 2}, {"viewProjectionMatrix", 0}});
    if (!shader) return false;
    program = shader->program();
    _textureUniformY = static_cast<int>(shader->getUniform("yTexture"));
    _textureUniformU = static_cast<int>(shader->getUniform("uTexture"));
    _textureUniformV = static_cast<int>(shader->getUniform("vTexture"));
    _projectionUniform = static_cast<int>(shader->getUniform("viewProjectionMatrix"));
    _positionSlot = static_cast<int>(shader->getAttribute("position"));
    _texCoordSlot = static_cast<int>(shader->getAttribute("texture"));
    glGenFramebuffers(1, &defaultFramebuffer);
    glGenRenderbuffers(1, &colorRenderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    return true;
}

ES2Renderer::~ES2Renderer() {
    if (!context) return;
    ContextScope current(context);
    if (!current) return;
    const GLuint textures[3] = {_YPlanarTexture, _UPlanarTexture, _VPlanarTexture};
    // Names that are still 0 are ignored by glDeleteTextures, so this also holds when
    // prepareTextureW never ran.
    glDeleteTextures(3, textures);
    if (defaultFramebuffer) glDeleteFramebuffers(1, &defaultFramebuffer);
    if (colorRenderbuffer) glDeleteRenderbuffers(1, &colorRenderbuffer);
    // Released by hand while the context is still current. Left to the member's own destruction,
    // it would go after the scope above had already given the context up.
    shader.reset();
}

// Only the storage and the backing size change here. draw sets the viewport from that size each
// time, but the quad stays fitted to the old backing until prepareTextureW runs again.
bool ES2Renderer::resizeFromLayer(std::shared_ptr<platform::GLDrawable> layer) {
    ContextScope current(context);
    if (!current) return false;
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    if (!context->renderbufferStorageFromDrawable(std::move(layer))) return false;
    backingWidth = context->renderbufferWidth();
    backingHeight = context->renderbufferHeight();
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        platform::log::write("playercore", platform::log::Level::Error,
                             fmt::format("Failed to make complete framebuffer object {:x}", status));
        return false;
    }
    return true;
}

void ES2Renderer::prepareTextureW(uint32_t W, uint32_t H, uint32_t w, uint32_t h) {
    if (W == 0 || H == 0 || w == 0 || h == 0) return;
    ContextScope current(context);
    if (!current) return;
    // With no backing size yet, the quad covers the whole view.
    float x = 1, y = 1;
    if (backingWidth > 0 && backingHeight > 0) {
        const float bw = static_cast<float>(backingWidth), bh = static_cast<float>(backingHeight);
        // A picture at least as wide in shape as the view fills the width, any other the height.
        // On 1280 x 720, 1920 x 800 gives y = 800 * (1280 / 1920) / 720, about 0.74, while 320 x
        // 240 gives x = 320 * (720 / 240) / 1280 = 0.75.
        if (static_cast<float>(w) / static_cast<float>(h) >= bw / bh) {
            y = static_cast<float>(h) * (bw / static_cast<float>(w)) / bh;
        } else {
            x = static_cast<float>(w) * (bh / static_cast<float>(h)) / bw;
        }
    }
    setQuad(verts, x, y);
    // The second copy keeps the fit for setScaleMode, which overwrites verts.
    setQuad(nomal_verts, x, y);

    // A new layout of the view keeps the textures and the picture they hold; only a new size makes new,
    // empty ones.
    if (!_YPlanarTexture || W != mTexW || H != mTexH || w != mFrameW || h != mFrameH) {
        GLuint old[3] = {_YPlanarTexture, _UPlanarTexture, _VPlanarTexture};
        glDeleteTextures(3, old);
        auto makeTexture = [](GLsizei width, GLsizei height, GLenum format, uint8_t fill) {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // In ES 2 a texture whose sides are not powers of two can be sampled only with clamped
            // wrapping and without mipmaps, which is also why the minifying filter is plain
            // linear.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
            // The fill has one byte a texel and no padding between rows, so any coarser alignment
            // would misread odd widths and run past the end of the buffer.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, texels.data());
            return texture;
        };
        const auto tw = static_cast<GLsizei>(W), th = static_cast<GLsizei>(H);
        // Luma 0 with chroma 128 is black; chroma 0 would tint the unused texels green. The chroma
        // sides are halved but kept at 1 or more, so that a tiny texture still has storage.
        _YPlanarTexture = makeTexture(tw, th, GL_LUMINANCE, 0);
        _UPlanarTexture = makeTexture(std::max(tw / 2, 1), std::max(th / 2, 1), GL_RED_EXT, 128);
        _VPlanarTexture = makeTexture(std::max(tw / 2, 1), std::max(th / 2, 1), GL_RED_EXT, 128);
        _pictureHeld = false;
    }

    maxS = static_cast<float>(w) / static_cast<float>(W);
    maxT = static_cast<float>(h) / static_cast<float>(H);
    const float coords[8] = {0, 0, maxS, 0, 0, maxT, maxS, maxT};
    std::copy(coords, coords + 8, texCoords);
    mTexW = W;
    mTexH = H;
    mFrameW = w;
    mFrameH = h;
    // The identity for x and y with z turned round, so the values in verts reach the screen as
    // clip coordinates unchanged.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -0.f, -0.f, -0.f, 1};
    std::copy(matrix, matrix + 16, proj);
    setupShader();
}

// The attribute pointers refer to the member arrays and not to copies, so a later change to verts
// takes effect at the next draw without another call. The program and pointers stay set in the
// context, which is why draw does not repeat them.
void ES2Renderer::setupShader() {
    glUseProgram(program);
    glUniformMatrix4fv(_projectionUniform, 1, GL_FALSE, proj);
    glVertexAttribPointer(static_cast<GLuint>(_positionSlot), 2, GL_FLOAT, GL_FALSE, 0, verts);
    glEnableVertexAttribArray(static_cast<GLuint>(_positionSlot));
    glVertexAttribPointer(static_cast<GLuint>(_texCoordSlot), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glEnableVertexAttribArray(static_cast<GLuint>(_texCoordSlot));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glViewport(0, 0, backingWidth, backingHeight);
}

void ES2Renderer::upload(uint32_t texture, const uint8_t* plane, int lineSize, int width, int height,
                         int textureWidth, int textureHeight, uint32_t format) {
    // Bound even if nothing is uploaded, so that the active unit samples the right texture in
    // either case.
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!plane || height <= 0 || width <= 0) return;
    // Taken before the width is cut, because the source rows stay this far apart however little of
    // them is used.
    const int stride = lineSize > 0 ? lineSize : width;
    width = std::min(width, textureWidth);
    height = std::min(height, textureHeight);
    // Whole rows, padding included, go up in one call when they fit; an even stride agrees with
    // the unpack alignment of 2. A 318 wide picture with a stride of 320 in a 512 wide texture is
    // sent 320 wide, and the column written below then replaces the padding at x = 318. A stride
    // of 384 for a 320 wide texture is repacked.
    if (stride <= textureWidth && stride % 2 == 0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, stride, height, format, GL_UNSIGNED_BYTE, plane);
    } else {
        // A row longer than the texture (or of odd length) is cut to the picture's width, so that no
        // upload is wider than its texture.
        _repack.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            std::copy_n(plane + static_cast<ptrdiff_t>(row) * stride, width,
                        _repack.data() + static_cast<ptrdiff_t>(row) * width);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, _repack.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    }
    // The texels right of and below the picture repeat its last column and row, so that linear filtering
    // at the picture's edges does not blend in the padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool column = width < textureWidth, row = height < textureHeight;
    // Room for the column of height values, or for the bottom row and its corner. The alignment of
    // 1 matters for the column: its rows are a single byte, and with 2 GL would skip every other
    // value.
    _edge.resize(static_cast<size_t>(std::max(width + 1, height)));
    if (column) {
        for (int y = 0; y < height; ++y)
            _edge[static_cast<size_t>(y)] = plane[static_cast<ptrdiff_t>(y) * stride + width - 1];
        glTexSubImage2D(GL_TEXTURE_2D, 0, width, 0, 1, height, format, GL_UNSIGNED_BYTE, _edge.data());
    }
    if (row) {
        const uint8_t* last = plane + static_cast<ptrdiff_t>(height - 1) * stride;
        std::copy_n(last, width, _edge.data());
        _edge[static_cast<size_t>(width)] = last[width - 1];
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height, column ? width + 1 : width, 1, format, GL_UNSIGNED_BYTE,
                        _edge.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
}

// Needs the context current. Null planes mean a redraw of the held picture, and the line sizes are
// then not read.
void ES2Renderer::draw(const uint8_t* const planes[3], const int lineSizes[3], int width, int height) {
    if (mFrameW == 0 || mFrameH == 0 || backingWidth == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glViewport(0, 0, backingWidth, backingHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A picture decoded before a size change may still arrive: no more of it is read than it has.
    const int w = std::min(width, static_cast<int>(mFrameW));
    // The width needs no such limit here, since upload cuts it to the texture.
    const int h = std::min({height, static_cast<int>(mFrameH), static_cast<int>(mTexH)});
    // Rounded up so that an odd last luma row keeps its chroma: 241 rows need 121. The limit is
    // the height of the chroma textures.
    const int chromaHeight = std::min((h + 1) / 2, static_cast<int>(mTexH / 2));
    RenderTiming& timing = GetRenderTiming();
    const bool timed = timing.enabled.load(std::memory_order_relaxed);
    uint64_t mark = timed ? RenderTiming::Now() : 0;
    auto stage = [&](std::atomic<uint64_t>& total) {
        // Waiting for the queued commands charges their time to this stage; as it stalls the
        // pipeline, it happens only with timing on.
        glFinish();
        const uint64_t now = RenderTiming::Now();
        total += now - mark;
        mark = now;
    };
    const int tw = static_cast<int>(mTexW), th = static_cast<int>(mTexH);
    if (planes) {
        glActiveTexture(GL_TEXTURE0);
        upload(_YPlanarTexture, planes[0], lineSizes[0], w, h, tw, th, GL_LUMINANCE);
        glActiveTexture(GL_TEXTURE1);
        upload(_UPlanarTexture, planes[1], lineSizes[1], (w + 1) / 2, chromaHeight, tw / 2, th / 2,
               GL_RED_EXT);
        glActiveTexture(GL_TEXTURE2);
        upload(_VPlanarTexture, planes[2], lineSizes[2], (w + 1) / 2, chromaHeight, tw / 2, th / 2,
               GL_RED_EXT);
        _pictureHeld = true;
    } else {
        const GLuint textures[3] = {_YPlanarTexture, _UPlanarTexture, _VPlanarTexture};
        // Puts the three textures back on their units with their contents untouched. Creating
        // textures binds them to whichever unit was active, so the earlier bindings cannot be
        // relied on.
        for (GLenum unit = 0; unit < 3; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
    }
    // Samplers take the number of a texture unit, not the name of a texture: 0, 1 and 2 match the
    // units used above.
    glUniform1i(_textureUniformY, 0);
    glUniform1i(_textureUniformU, 1);
    glUniform1i(_textureUniformV, 2);
    if (timed) stage(timing.uploadNs);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (timed) stage(timing.drawNs);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    context->presentRenderbuffer();
    if (timed) {
        timing.presentNs += RenderTiming::Now() - mark;
        ++timing.pictures;
    }
}

void ES2Renderer::render(const AVFrame* picture) {
    // Without a held picture a redraw is dropped, so a scale mode set before the first picture
    // only prepares the quad.
    if (!picture && !_pictureHeld) return;
    ContextScope current(context);
    if (!current) return;
    if (!picture) {
        draw(nullptr, nullptr, 0, 0);
        return;
    }
    const uint8_t* planes[3] = {picture->data[0], picture->data[1], picture->data[2]};
    const int lineSizes[3] = {picture->linesize[0], picture->linesize[1], picture->linesize[2]};
    draw(planes, lineSizes, picture->width > 0 ? picture->width : static_cast<int>(mFrameW),
         picture->height > 0 ? picture->height : static_cast<int>(mFrameH));
}

void ES2Renderer::resetFrameBuffer() {
    if (mFrameW == 0 || mFrameH == 0) return;
    ContextScope current(context);
    if (!current) return;
    const int w = static_cast<int>(mFrameW), h = static_cast<int>(mFrameH);
    // Chroma sides are rounded up as in draw: a width of 321 has 161 chroma samples.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> luma(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    std::vector<uint8_t> chroma(static_cast<size_t>(cw) * static_cast<size_t>(ch), 128);
    // Both chroma planes are the same neutral value, so one buffer serves for the two. The black
    // picture passes through the normal upload and is the one that later redraws repeat.
    const uint8_t* planes[3] = {luma.data(), chroma.data(), chroma.data()};
    const int lineSizes[3] = {w, cw, cw};
    draw(planes, lineSizes, w, h);
}

void ES2Renderer::setScaleMode(int32_t mode, uint32_t, uint32_t mainScreenHeight) {
    switch (mode) {
        case 1: {
            const float d = 1 - verts[1];
            const float x = backingWidth < backingHeight ? 1 + d : verts[2] + d;
            setQuad(verts, x, 1);
            break;
        }
        case 2:
            if (std::max(mFrameW, mFrameH) <= mainScreenHeight && backingWidth > 0 && backingHeight > 0) {
                // Half extents of picture over backing show one texel per pixel: 320 x 240 on 1280
                // x 720 gives 0.25 and 0.333, and 0.25 of 1280 is 320 again. A longer side above
                // mainScreenHeight falls back to the fit.
                setQuad(verts, static_cast<float>(mFrameW) / static_cast<float>(backingWidth),
                        static_cast<float>(mFrameH) / static_cast<float>(backingHeight));
            } else {
                std::copy(nomal_verts, nomal_verts + 8, verts);
            }
            break;
        case 0:
            std::copy(nomal_verts, nomal_verts + 8, verts);
            break;
        case 3:
            // Stretches the picture over the whole view, whatever its aspect ratio.
            setQuad(verts, 1, 1);
            break;
        default:
            break;
    }
    render(nullptr);
}

}  // namespace ios_vexo_player
