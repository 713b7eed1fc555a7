/*
 * Uploads RGB565 pictures into one texture and draws it on a quad measured in backing pixels
 * around the centre of the view. resizeFromLayer sets the backing size and the projection,
 * prepareTextureW then derives the texture and the fitted quad from that size, and render uploads,
 * draws and presents. setScaleMode only rewrites the quad and redraws what the texture holds, so
 * it builds on the results of the other two. The quad arrays, the sizes and the flag for a held
 * picture are shared by these steps, and draw expects its caller to have made the context current.
 */
#include "playercore/render/ES1Renderer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/Log.h"
#include "platform/media/GLContext.h"
#include "playercore/render/ContextScope.h"
#include "playercore/render/RenderTiming.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace ios_vexo_player {

// The OpenGL ES 1.1 entry points, looked up once: the process links the ES 2 library, whose symbols would
// otherwise stand in for them.
struct ES1Functions {
    // The cast checks nothing: the signature given as F has to match the GL function of that name,
    // and each field below repeats its own type for that reason. The lookups run as member
    // initializers, so constructing the struct is what fills the table.
    template <class F>
    static F load(const char* name) {
        return reinterpret_cast<F>(platform::GLContext::procAddress(name));
    }
    void (*genFramebuffers)(GLsizei, GLuint*) = load<void (*)(GLsizei, GLuint*)>("glGenFramebuffersOES");
    void (*bindFramebuffer)(GLenum, GLuint) = load<void (*)(GLenum, GLuint)>("glBindFramebufferOES");
    void (*deleteFramebuffers)(GLsizei, const GLuint*) =
        load<void (*)(GLsizei, const GLuint*)>("glDeleteFramebuffersOES");
    void (*genRenderbuffers)(GLsizei, GLuint*) = load<void (*)(GLsizei, GLuint*)>("glGenRenderbuffersOES");
    void (*bindRenderbuffer)(GLenum, GLuint) = load<void (*)(GLenum, GLuint)>("glBindRenderbufferOES");
    void (*deleteRenderbuffers)(GLsizei, const GLuint*) =
        load<void (*)(GLsizei, const GLuint*)>("glDeleteRenderbuffersOES");
    void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) =
        load<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbufferOES");
    GLenum (*checkFramebufferStatus)(GLenum) = load<GLenum (*)(GLenum)>("glCheckFramebufferStatusOES");
    void (*viewport)(GLint, GLint, GLsizei,
                     GLsizei) = load<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    void (*matrixMode)(GLenum) = load<void (*)(GLenum)>("glMatrixMode");
    void (*loadIdentity)() = load<void (*)()>("glLoadIdentity");
    void (*ortho)(GLfloat, GLfloat, GLfloat, GLfloat, GLfloat,
                  GLfloat) = load<void (*)(GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat)>("glOrthof");
    void (*clearColor)(GLfloat, GLfloat, GLfloat,
                       GLfloat) = load<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
    void (*clear)(GLbitfield) = load<void (*)(GLbitfield)>("glClear");
    void (*enable)(GLenum) = load<void (*)(GLenum)>("glEnable");
    void (*genTextures)(GLsizei, GLuint*) = load<void (*)(GLsizei, GLuint*)>("glGenTextures");
    void (*deleteTextures)(GLsizei,
                           const GLuint*) = load<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
    void (*bindTexture)(GLenum, GLuint) = load<void (*)(GLenum, GLuint)>("glBindTexture");
    void (*texParameterf)(GLenum, GLenum,
                          GLfloat) = load<void (*)(GLenum, GLenum, GLfloat)>("glTexParameterf");
    void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) =
        load<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
            "glTexImage2D");
    void (*texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) =
        load<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
            "glTexSubImage2D");
    void (*pixelStorei)(GLenum, GLint) = load<void (*)(GLenum, GLint)>("glPixelStorei");
    void (*enableClientState)(GLenum) = load<void (*)(GLenum)>("glEnableClientState");
    void (*vertexPointer)(GLint, GLenum, GLsizei, const void*) =
        load<void (*)(GLint, GLenum, GLsizei, const void*)>("glVertexPointer");
    void (*texCoordPointer)(GLint, GLenum, GLsizei, const void*) =
        load<void (*)(GLint, GLenum, GLsizei, const void*)>("glTexCoordPointer");
    void (*drawArrays)(GLenum, GLint, GLsizei) = load<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    void (*finish)() = load<void (*)()>("glFinish");

    // Covers each pointer in the table, so one missing entry point makes init fail and the drawing
    // code can call through the table without null checks. A new field has to be added here too.
    bool complete() const {
        return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers &&
               bindRenderbuffer && deleteRenderbuffers && framebufferRenderbuffer && checkFramebufferStatus &&
               viewport && matrixMode && loadIdentity && ortho && clearColor && clear && enable &&
               genTextures && deleteTextures && bindTexture && texParameterf && texImage2D && texSubImage2D &&
               pixelStorei && enableClientState && vertexPointer && texCoordPointer && drawArrays && finish;
    }
};

// Construction and setup are split so that a failure can be reported as null. The destructor
// therefore has to cope with an object whose init stopped halfway.
ES1Renderer* ES1Renderer::create() {
    auto* renderer = new ES1Renderer();
    if (!renderer->init()) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

bool ES1Renderer::init() {
    context = platform::GLContext::create(platform::kGLRenderingAPIOpenGLES1);
    if (!context) return false;
    ContextScope current(context);
    if (!current) return false;
    gl = std::make_unique<ES1Functions>();
    if (!gl->complete()) return false;
    platform::log::write("playercore", platform::log::Level::Debug, "ES1Renderer");
    // The colour renderbuffer is attached while it still has no storage. resizeFromLayer gives it
    // storage later under the same name, so the attachment made here stays valid and is not
    // repeated there.
    gl->genFramebuffers(1, &defaultFramebuffer);
    gl->genRenderbuffers(1, &colorRenderbuffer);
    gl->bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer);
    gl->bindRenderbuffer(GL_RENDERBUFFER_OES, colorRenderbuffer);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                colorRenderbuffer);
    return true;
}

ES1Renderer::~ES1Renderer() {
    // Either pointer can be null when init failed early. If the function table was incomplete, the
    // three names below are still 0, so their checks also keep null function pointers from being
    // called.
    if (!context || !gl) return;
    ContextScope current(context);
    if (!current) return;
    if (frameTexture) gl->deleteTextures(1, &frameTexture);
    if (defaultFramebuffer) gl->deleteFramebuffers(1, &defaultFramebuffer);
    if (colorRenderbuffer) gl->deleteRenderbuffers(1, &colorRenderbuffer);
}

// Gives the renderbuffer the layer's storage and rebuilds the projection for its size. The quad is
// not refitted here: prepareTextureW has to run afterwards to fit the picture to the new backing.
// If the storage cannot be made, the previous backing size is kept.
bool ES1Renderer::resizeFromLayer(std::shared_ptr<platform::GLDrawable> layer) {
    ContextScope current(context);
    if (!current) return false;
    gl->bindRenderbuffer(GL_RENDERBUFFER_OES, colorRenderbuffer);
    if (!context->renderbufferStorageFromDrawable(std::move(layer))) return false;
    backingWidth = context->renderbufferWidth();
    backingHeight = context->renderbufferHeight();
    gl->bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer);
    const GLenum status = gl->checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        platform::log::write("playercore", platform::log::Level::Error,
                             fmt::format("Failed to make complete framebuffer object {:x}", status));
        return false;
    }
    gl->viewport(0, 0, backingWidth, backingHeight);
    gl->matrixMode(GL_PROJECTION);
    gl->loadIdentity();
    // One unit becomes one backing pixel with the origin in the centre: a 640 x 480 backing spans
    // -320 to 320 across and -240 to 240 upwards. setQuad relies on this scale.
    const float halfW = static_cast<float>(backingWidth) / 2, halfH = static_cast<float>(backingHeight) / 2;
    gl->ortho(-halfW, halfW, -halfH, halfH, -1, 1);
    gl->matrixMode(GL_MODELVIEW);
    gl->loadIdentity();
    // The texture matrix is reset as well, because the fixed pipeline multiplies the texture
    // coordinates by it. Modelview is left as the current mode.
    gl->matrixMode(GL_TEXTURE);
    gl->loadIdentity();
    gl->matrixMode(GL_MODELVIEW);
    return true;
}

// Writes the corners in strip order: top left, top right, bottom left, bottom right.
// prepareTextureW lists the texture coordinates in the same order, which puts the picture's first
// row at the top. The halving is done on integers, so an odd size loses a pixel: 533 gives corners
// at 266 and a quad 532 high.
void ES1Renderer::setQuad(int width, int height) {
    const float x = static_cast<float>(width / 2), y = static_cast<float>(height / 2);
    const float corners[8] = {-x, y, x, y, -x, -y, x, -y};
    std::copy(corners, corners + 8, agVert);
}

// W and H are the texture's size, w and h the part of it that the picture fills. The quad is set
// back to the aspect fit on each call, so a scale mode chosen earlier has to be applied again.
void ES1Renderer::prepareTextureW(uint32_t W, uint32_t H, uint32_t w, uint32_t h) {
    if (W == 0 || H == 0 || w == 0 || h == 0) return;
    ContextScope current(context);
    if (!current) return;
    platform::log::write("playercore", platform::log::Level::Debug, "prepareTextureW");
    // A new layout of the view keeps the texture and the picture it holds; only a new size makes a new,
    // empty one.
    if (!frameTexture || W != mTexW || H != mTexH || w != mFrameW || h != mFrameH) {
        if (frameTexture) gl->deleteTextures(1, &frameTexture);
        gl->enable(GL_TEXTURE_2D);
        gl->genTextures(1, &frameTexture);
        gl->bindTexture(GL_TEXTURE_2D, frameTexture);
        gl->texParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->texParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->texParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl->texParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(W), static_cast<GLsizei>(H), 0, GL_RGB,
                       GL_UNSIGNED_SHORT_5_6_5, nullptr);
        // Sized for one whole picture at 2 bytes a pixel. draw never repacks more than the frame
        // size, so the buffer needs no growth there.
        _rows.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 2, 0);
        // Until a picture arrives in the new texture, render(nullptr) does nothing, so the unset
        // texels are not shown.
        _pictureHeld = false;
    }
    // Stored only after the comparison above, which needs the previous sizes to notice a change.
    mTexW = W;
    mTexH = H;
    mFrameW = w;
    mFrameH = h;
    // Aspect fit in pixels.
    const uint64_t bw = static_cast<uint64_t>(std::max(backingWidth, 0));
    const uint64_t bh = static_cast<uint64_t>(std::max(backingHeight, 0));
    int quadW = static_cast<int>(bw), quadH = static_cast<int>(bh);
    // Compares w/h with bw/bh by cross multiplication, in 64 bits so that the products cannot
    // overflow. A 320 x 240 picture on a 1280 x 720 backing gives 230400 < 307200, so the height
    // is filled and the width is 320 * 720 / 240 = 960. A 1920 x 800 picture takes the other
    // branch and gets the height 800 * 1280 / 1920 = 533. A backing still at 0 gives an empty
    // quad.
    if (static_cast<uint64_t>(w) * bh < bw * static_cast<uint64_t>(h)) {
        quadW = static_cast<int>(static_cast<uint64_t>(w) * bh / h);
    } else if (w > 0) {
        quadH = static_cast<int>(static_cast<uint64_t>(h) * bw / w);
    }
    setQuad(quadW, quadH);
    // Keeps the aspect fit, so that setScaleMode can return to it after another mode has
    // overwritten agVert.
    std::copy(agVert, agVert + 8, agVert_nomal);
    // The picture covers only the texture's top left part: 320 x 240 in 512 x 256 gives s = 0.625
    // and t = 0.9375.
    const float s = static_cast<float>(w) / static_cast<float>(W),
                t = static_cast<float>(h) / static_cast<float>(H);
    const float coords[8] = {0, 0, s, 0, 0, t, s, t};
    std::copy(coords, coords + 8, agCoord);
    gl->enableClientState(GL_VERTEX_ARRAY);
    gl->enableClientState(GL_TEXTURE_COORD_ARRAY);
    // GL keeps these addresses and reads the arrays at each draw call. That is why setQuad can
    // move the picture by writing to agVert alone, and why both arrays have to live as long as the
    // renderer.
    gl->vertexPointer(2, GL_FLOAT, 0, agVert);
    gl->texCoordPointer(2, GL_FLOAT, 0, agCoord);
}

// Null pixels, or a line size too short for the width, skip the upload and draw what the texture
// already holds. Before the first prepareTextureW it returns after the clear, without presenting.
void ES1Renderer::draw(const uint8_t* rgb565, int lineSize, int width, int height) {
    gl->bindFramebuffer(GL_FRAMEBUFFER_OES, defaultFramebuffer);
    gl->clearColor(0, 0, 0, 1);
    gl->clear(GL_COLOR_BUFFER_BIT);
    if (mFrameW == 0 || mFrameH == 0) return;
    RenderTiming& timing = GetRenderTiming();
    const bool timed = timing.enabled.load(std::memory_order_relaxed);
    uint64_t mark = timed ? RenderTiming::Now() : 0;
    auto stage = [&](std::atomic<uint64_t>& total) {
        // GL queues its commands, so without waiting for them the time would be charged to a later
        // stage. The wait stalls the pipeline, hence stage is called only when timing is on.
        gl->finish();
        const uint64_t now = RenderTiming::Now();
        total += now - mark;
        mark = now;
    };
    // A picture decoded before a size change may still arrive: no more of it is read than it has.
    const int w = std::min({width, static_cast<int>(mFrameW), static_cast<int>(mTexW)});
    const int h = std::min({height, static_cast<int>(mFrameH), static_cast<int>(mTexH)});
    if (rgb565 && w > 0 && h > 0 && lineSize >= w * 2) {
        const size_t row = static_cast<size_t>(w) * 2;
        // The texture takes rows of exactly width x 2 bytes; the decoder's rows may be padded.
        if (static_cast<size_t>(lineSize) != row) {
            for (int y = 0; y < h; ++y)
                std::copy_n(rgb565 + static_cast<ptrdiff_t>(y) * lineSize, row, _rows.data() + y * row);
            rgb565 = _rows.data();
        }
        gl->bindTexture(GL_TEXTURE_2D, frameTexture);
        // With the default alignment of 4, GL would expect an odd width to be padded: 5 pixels are
        // 10 bytes, but it would step 12. The same setting lets the one texel wide column below be
        // read from consecutive values.
        gl->pixelStorei(GL_UNPACK_ALIGNMENT, 2);
        gl->texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGB,
                          GL_UNSIGNED_SHORT_5_6_5, rgb565);
        // The texels right of and below the picture repeat its last column and row, so that linear filtering
        // at the picture's edges does not blend in the padding.
        const auto texel = [&](int x, int y) {
            uint16_t value;
            std::memcpy(&value, rgb565 + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(row) + x * 2, 2);
            return value;
        };
        const bool column = w < static_cast<int>(mTexW), bottom = h < static_cast<int>(mTexH);
        // The column needs h values; the bottom row needs w and one more for the corner. With 320
        // x 240 in 512 x 256, the column goes to x = 320 and a row of 321 texels to y = 240. One
        // texel is enough, since linear filtering reaches no further past the edge.
        _edge.resize(static_cast<size_t>(std::max(w + 1, h)));
        if (column) {
            for (int y = 0; y < h; ++y) _edge[static_cast<size_t>(y)] = texel(w - 1, y);
            gl->texSubImage2D(GL_TEXTURE_2D, 0, w, 0, 1, static_cast<GLsizei>(h), GL_RGB,
                              GL_UNSIGNED_SHORT_5_6_5, _edge.data());
        }
        if (bottom) {
            for (int x = 0; x < w; ++x) _edge[static_cast<size_t>(x)] = texel(x, h - 1);
            _edge[static_cast<size_t>(w)] = texel(w - 1, h - 1);
            gl->texSubImage2D(GL_TEXTURE_2D, 0, 0, h, static_cast<GLsizei>(column ? w + 1 : w), 1, GL_RGB,
                              GL_UNSIGNED_SHORT_5_6_5, _edge.data());
        }
        _pictureHeld = true;
    }
    if (timed) stage(timing.uploadNs);
    gl->drawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(agCount));
    if (timed) stage(timing.drawNs);
    gl->bindRenderbuffer(GL_RENDERBUFFER_OES, colorRenderbuffer);
    context->presentRenderbuffer();
    if (timed) {
        timing.presentNs += RenderTiming::Now() - mark;
        ++timing.pictures;
    }
}

// Null asks for the held picture again, as after a change of scale, and is ignored when there is
// none. A picture without a size of its own is taken to have the prepared one.
void ES1Renderer::render(const AVFrame* picture) {
    if (!picture && !_pictureHeld) return;
    ContextScope current(context);
    if (!current) return;
    if (!picture) {
        draw(nullptr, 0, 0, 0);
        return;
    }
    draw(picture->data[0], picture->linesize[0],
         picture->width > 0 ? picture->width : static_cast<int>(mFrameW),
         picture->height > 0 ? picture->height : static_cast<int>(mFrameH));
}

// Zero is black in RGB565, so the cleared row buffer serves as a black picture. It is uploaded
// like any other and counts as held afterwards, so a later redraw shows black and not the old
// picture.
void ES1Renderer::resetFrameBuffer() {
    ContextScope current(context);
    if (!current) return;
    std::fill(_rows.begin(), _rows.end(), 0);
    draw(_rows.empty() ? nullptr : _rows.data(), static_cast<int>(mFrameW) * 2, static_cast<int>(mFrameW),
         static_cast<int>(mFrameH));
}

void ES1Renderer::setScaleMode(int32_t mode, uint32_t, uint32_t mainScreenHeight) {
    if (mFrameW == 0 || mFrameH == 0) return;
    switch (mode) {
        case 1: {
            // The height fills the backing; the width follows the picture's aspect ratio.
            int width =
                static_cast<int>(static_cast<uint64_t>(std::max(backingHeight, 0)) * mFrameW / mFrameH);
            if (backingWidth < backingHeight) {
                std::printf("render1 err,should be never happend\n");
                width = backingWidth;
            }
            setQuad(width, backingHeight);
            break;
        }
        case 2:
            // The picture keeps its own size, one texel to a backing pixel, if its longer side is
            // within mainScreenHeight; otherwise the aspect fit is used. With 720 given, 320 x 240
            // stays as it is and 1920 x 800 is fitted.
            if (std::max(mFrameW, mFrameH) <= mainScreenHeight) {
                setQuad(static_cast<int>(mFrameW), static_cast<int>(mFrameH));
            } else {
                std::copy(agVert_nomal, agVert_nomal + 8, agVert);
            }
            break;
        case 0:
            std::copy(agVert_nomal, agVert_nomal + 8, agVert);
            break;
        case 3:
            setQuad(backingWidth, backingHeight);
            break;
        default:
            break;
    }
    // An unknown mode leaves the quad alone but still redraws. Only this call touches GL; the code
    // above it writes plain memory and needs no current context.
    render(nullptr);
}

}  // namespace ios_vexo_player
