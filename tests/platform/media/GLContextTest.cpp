/*
 * Draws with OpenGL ES 2 and 1.1 contexts, moves a context between threads and checks that
 * presented pixels reach a drawable or a window snapshot. Each run function is executed in a child
 * process by a gtest exit test; it ends the process with 0 when all went well and with 1 at the
 * first failed check. The drawing functions share one path: make the context current, bind a
 * framebuffer and renderbuffer, take storage from a drawable, draw, present, then compare pixels.
 * The ES 2 code calls GL directly, while the ES 1.1 code looks its functions up by name through
 * the context class.
 */
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/GLContext.h"
#include "platform/media/GLView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Looks a GL function up by name and casts it to F. Nothing checks the cast, so F must match the
// function's real signature exactly.
template <class F>
F gl(const char* name) {
    return reinterpret_cast<F>(GLContext::procAddress(name));
}

// A drawable of a fixed size that keeps the last presented pixels.
struct MemoryDrawable : GLDrawable {
    // With 8 by 8 pixels, each of the four texels covers a block of 4 by 4.
    int width = 8, height = 8;
    std::vector<std::uint8_t> pixels;
    void drawablePixelSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void presentPixels(const std::uint8_t* rgba, int w, int h) override {
        // Copies the pixels, so that they can be compared after the presenting call has returned.
        pixels.assign(rgba, rgba + static_cast<std::size_t>(w) * h * 4);
    }
    // Counts rows from the top, in the order they were presented. Valid after a first present;
    // before that the vector is empty. For example, (7, 7) is byte (7 * 8 + 7) * 4 = 252, the last
    // pixel.
    std::array<int, 4> at(int x, int y) const {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Texels: row 0 (bottom in GL) red, green; row 1 blue, white.
const std::uint8_t kTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
// In triangle strip order: bottom left, bottom right, top left, top right. Together they fill the
// whole viewport, and the coordinates below pair each corner with the same corner of the texture.
const GLfloat kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
const GLfloat kCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// The child process is judged by its exit code, so a failed check prints to stderr and exits
// instead of using a gtest assertion. The loop makes the macro behave as one statement, and it
// ends the whole process even from a worker thread.
#define CHECK_OR_EXIT(cond)                                                  \
    do {                                                                     \
        if (!(cond)) {                                                       \
            std::fprintf(stderr, "failed: %s (line %d)\n", #cond, __LINE__); \
            std::exit(1);                                                    \
        }                                                                    \
    } while (0)

// Reads one pixel of the bound framebuffer, with y counted from the bottom as GL does. The lookup
// by name lets the ES 2 and ES 1.1 runs share it; the context has to be current.
std::array<int, 4> readPixel(int x, int y) {
    std::uint8_t p[4] = {};
    gl<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels")(x, y, 1, 1, GL_RGBA,
                                                                                        GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// Checks the textured quad twice, in the framebuffer and in what was presented. The points 1 and 6
// lie well inside the 4-pixel blocks, so the border between texels plays no part.
void checkQuadrants(const MemoryDrawable& drawable) {
    using P = std::array<int, 4>;
    CHECK_OR_EXIT((readPixel(1, 1) == P{255, 0, 0, 255}));
    CHECK_OR_EXIT((readPixel(6, 1) == P{0, 255, 0, 255}));
    CHECK_OR_EXIT((readPixel(1, 6) == P{0, 0, 255, 255}));
    CHECK_OR_EXIT((readPixel(6, 6) == P{255, 255, 255, 255}));
    // Presented rows run top first, so GL's top-left (blue) is the drawable's first pixel.
    CHECK_OR_EXIT((drawable.at(0, 0) == P{0, 0, 255, 255}));
    CHECK_OR_EXIT((drawable.at(7, 7) == P{0, 255, 0, 255}));
}

// Draws the four-colour texture with a small shader program. It does not return: the process exits
// with 0 at the end or with 1 from a failed check.
void runES2() {
    auto context = GLContext::create(kGLRenderingAPIOpenGLES2);
    CHECK_OR_EXIT(context && context->API() == kGLRenderingAPIOpenGLES2);
    // GL calls act on the context current on the calling thread, so this has to come before all of
    // them.
    CHECK_OR_EXIT(GLContext::setCurrentContext(context));
    GLuint framebuffer = 0, renderbuffer = 0, texture = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    auto drawable = std::make_shared<MemoryDrawable>();
    // Sizes the renderbuffer bound just above to the drawable's 8 by 8 pixels. It also ties the
    // drawable to the context, which is how presentRenderbuffer() finds its target without an
    // argument.
    CHECK_OR_EXIT(context->renderbufferStorageFromDrawable(drawable));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    CHECK_OR_EXIT(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    glViewport(0, 0, 8, 8);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The magenta of the clear is none of the texture's colours, so a quad that failed to draw
    // could not pass for a drawn one later.
    CHECK_OR_EXIT((readPixel(3, 3) == std::array<int, 4>{255, 0, 255, 255}));

    const char* vs =
        "attribute vec2 position; attribute vec2 texcoord; varying vec2 v;"
        "void main() { v = texcoord; gl_Position = vec4(position, 0.0, 1.0); }";
    const char* fs =
        "precision mediump float; varying vec2 v; uniform sampler2D t;"
        "void main() { gl_FragColor = texture2D(t, v); }";
    auto compile = [](GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        CHECK_OR_EXIT(ok);
        return shader;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
    // Locations bound by name take effect at the next link, so both calls must stand before
    // glLinkProgram(). The attribute pointers below rely on 0 and 1.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texcoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    CHECK_OR_EXIT(linked);
    glUseProgram(program);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    // Nearest filtering keeps the texels' exact colours. The minifying filter also has to be
    // changed because its default expects mipmaps, and a texture without them samples as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    // No buffer object is bound, so GL reads these arrays from memory at the draw call; they have
    // to stay alive until then.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kCoords);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CHECK_OR_EXIT(context->presentRenderbuffer());
    checkQuadrants(*drawable);
    CHECK_OR_EXIT(GLContext::setCurrentContext(nullptr));
    std::exit(0);
}

// Draws the same picture with the fixed-function pipeline, then once more from a paletted texture.
// Like the ES 2 run, it ends the process itself.
void runES1() {
    auto context = GLContext::create(kGLRenderingAPIOpenGLES1);
    CHECK_OR_EXIT(context && context->API() == kGLRenderingAPIOpenGLES1);
    CHECK_OR_EXIT(GLContext::setCurrentContext(context));
    std::string version =
        reinterpret_cast<const char*>(gl<const GLubyte* (*)(GLenum)>("glGetString")(GL_VERSION));
    // Makes sure this really is a 1.1 context and not an ES 2 one, which has no fixed-function
    // calls.
    CHECK_OR_EXIT(version.find("ES-CM 1.1") != std::string::npos);
    GLuint framebuffer = 0, renderbuffer = 0, texture = 0;
    // Framebuffer objects are an extension in ES 1.1, so these functions carry the OES suffix.
    gl<void (*)(GLsizei, GLuint*)>("glGenFramebuffersOES")(1, &framebuffer);
    gl<void (*)(GLenum, GLuint)>("glBindFramebufferOES")(0x8D40, framebuffer);
    gl<void (*)(GLsizei, GLuint*)>("glGenRenderbuffersOES")(1, &renderbuffer);
    gl<void (*)(GLenum, GLuint)>("glBindRenderbufferOES")(0x8D41, renderbuffer);
    auto drawable = std::make_shared<MemoryDrawable>();
    CHECK_OR_EXIT(context->renderbufferStorageFromDrawable(drawable));
    gl<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbufferOES")(0x8D40, 0x8CE0, 0x8D41,
                                                                                 renderbuffer);
    CHECK_OR_EXIT(gl<GLenum (*)(GLenum)>("glCheckFramebufferStatusOES")(0x8D40) == 0x8CD5);
    gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport")(0, 0, 8, 8);
    gl<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor")(1, 0, 1, 1);
    gl<void (*)(GLbitfield)>("glClear")(GL_COLOR_BUFFER_BIT);
    CHECK_OR_EXIT((readPixel(3, 3) == std::array<int, 4>{255, 0, 255, 255}));

    // Without shaders, texturing has to be switched on explicitly, and so do the vertex and
    // coordinate arrays below.
    gl<void (*)(GLenum)>("glEnable")(GL_TEXTURE_2D);
    gl<void (*)(GLsizei, GLuint*)>("glGenTextures")(1, &texture);
    gl<void (*)(GLenum, GLuint)>("glBindTexture")(GL_TEXTURE_2D, texture);
    gl<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D")(
        GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    auto texParameter = gl<void (*)(GLenum, GLenum, GLint)>("glTexParameteri");
    texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Takes the texel colour as it is. The default mode would multiply it by the current vertex
    // colour.
    gl<void (*)(GLenum, GLenum, GLint)>("glTexEnvi")(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl<void (*)(GLenum)>("glEnableClientState")(GL_VERTEX_ARRAY);
    gl<void (*)(GLenum)>("glEnableClientState")(GL_TEXTURE_COORD_ARRAY);
    gl<void (*)(GLint, GLenum, GLsizei, const void*)>("glVertexPointer")(2, GL_FLOAT, 0, kQuad);
    gl<void (*)(GLint, GLenum, GLsizei, const void*)>("glTexCoordPointer")(2, GL_FLOAT, 0, kCoords);
    gl<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays")(GL_TRIANGLE_STRIP, 0, 4);
    CHECK_OR_EXIT(context->presentRenderbuffer());
    checkQuadrants(*drawable);

    // The same picture as an 8-bit paletted texture, the form the GIF views upload.
    std::string extensions =
        reinterpret_cast<const char*>(gl<const GLubyte* (*)(GLenum)>("glGetString")(GL_EXTENSIONS));
    CHECK_OR_EXIT(extensions.find("GL_OES_compressed_paletted_texture") != std::string::npos);
    // The palette comes first, 256 entries of 4 bytes, then one index byte per texel: 1024 + 4 =
    // 1028 bytes. The entries not filled below stay zero and are not referred to.
    std::vector<std::uint8_t> paletted(256 * 4 + 4, 0);
    std::copy(kTexels, kTexels + 16, paletted.begin());  // palette entries 0..3 are the four colours
    // Texel i uses palette entry i, which gives the same 2 by 2 picture as the plain upload.
    for (int i = 0; i < 4; ++i) paletted[256 * 4 + i] = static_cast<std::uint8_t>(i);
    // Wipes the first picture, so the second check cannot pass on pixels left over from it.
    gl<void (*)(GLbitfield)>("glClear")(GL_COLOR_BUFFER_BIT);
    // Replaces the image of the texture still bound; its filters, the arrays and the environment
    // mode stay as set above.
    gl<void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)>(
        "glCompressedTexImage2D")(GL_TEXTURE_2D, 0, GL_PALETTE8_RGBA8_OES, 2, 2, 0,
                                  static_cast<GLsizei>(paletted.size()), paletted.data());
    CHECK_OR_EXIT(gl<GLenum (*)()>("glGetError")() == GL_NO_ERROR);
    gl<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays")(GL_TRIANGLE_STRIP, 0, 4);
    CHECK_OR_EXIT(context->presentRenderbuffer());
    checkQuadrants(*drawable);
    std::exit(0);
}

// Shows that a context can move between threads once released, cannot be taken while current
// elsewhere, and has one holder at a time under contention.
void runCrossThread() {
    auto context = GLContext::create(kGLRenderingAPIOpenGLES2);
    CHECK_OR_EXIT(context);
    bool madeCurrent = false, released = false;
    std::thread worker([&] {
        madeCurrent = GLContext::setCurrentContext(context);
        // The worker has to let go before it ends, so that the main thread can take the context
        // next.
        CHECK_OR_EXIT(GLContext::setCurrentContext(nullptr));
        released = true;
    });
    // The join also makes the two plain bools readable here without a lock.
    worker.join();
    CHECK_OR_EXIT(madeCurrent && released);
    CHECK_OR_EXIT(GLContext::setCurrentContext(context));
    CHECK_OR_EXIT(GLContext::currentContext() == context);
    // Starts as true, so the check passes only if the other thread really was refused.
    bool stolen = true;
    std::thread thief([&] { stolen = GLContext::setCurrentContext(context); });
    thief.join();
    CHECK_OR_EXIT(!stolen);  // current on this thread: another thread cannot take it
    CHECK_OR_EXIT(glGetString(GL_VERSION) != nullptr);  // GL calls work on the owning thread
    CHECK_OR_EXIT(GLContext::setCurrentContext(nullptr));

    // Threads competing for one context: whoever gets it holds it alone and can draw with it.
    std::atomic<int> holders{0}, wins{0};
    std::atomic<bool> clash{false};
    // Each thread makes 200 attempts. Being refused is normal and just moves on to the next one;
    // what counts as a clash is two holders at once, a failing GL call or a failing release.
    auto compete = [&] {
        for (int i = 0; i < 200; ++i) {
            if (!GLContext::setCurrentContext(context)) continue;
            if (++holders != 1) clash = true;
            if (glGetString(GL_VERSION) == nullptr) clash = true;
            ++wins;
            // Has to come before the release. Otherwise the other thread could take the context
            // and count itself as a second holder although there was no overlap.
            --holders;
            if (!GLContext::setCurrentContext(nullptr)) clash = true;
        }
    };
    std::thread first(compete), second(compete);
    first.join();
    second.join();
    // At least one win is required, or a run in which both threads were refused throughout would
    // pass without testing anything.
    CHECK_OR_EXIT(!clash && wins > 0);
    std::exit(0);
}

// Follows a presented frame into a view, through a window snapshot and across resizes. It selects
// the virtual clock itself because the GL tests do not use the common fixture.
void runSnapshot() {
    platform::Clock::useVirtualClock();
    auto window = Window::create(Rect{0, 0, 40, 40});
    window->setBackgroundColor(Color::whiteColor());
    auto view = GLView::create(Rect{10, 10, 20, 20});
    window->addSubview(view);
    window->makeKeyAndVisible();
    auto context = GLContext::create(kGLRenderingAPIOpenGLES2);
    CHECK_OR_EXIT(context && GLContext::setCurrentContext(context));
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    CHECK_OR_EXIT(context->renderbufferStorageFromDrawable(view));
    // The 20 by 20 view gets 20 by 20 pixels, so view points and pixels coincide in the checks
    // below.
    CHECK_OR_EXIT(context->renderbufferWidth() == 20 && context->renderbufferHeight() == 20);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glViewport(0, 0, 20, 20);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);  // the top half red, so orientation shows in the snapshot
    // GL counts rows from the bottom, so rows 10 to 19 are the upper half.
    glScissor(0, 10, 20, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CHECK_OR_EXIT(context->presentRenderbuffer());
    auto snapshot = window->snapshotImage();
    CHECK_OR_EXIT(snapshot);
    // The view covers 10 to 29 in both directions: row 13 is in its upper half, row 27 in its
    // lower half, and (3, 3) is the window's white background.
    auto top = snapshot->pixelAt(20, 13), bottom = snapshot->pixelAt(20, 27),
         outside = snapshot->pixelAt(3, 3);
    CHECK_OR_EXIT(top.red() > 0.99 && top.green() < 0.01);
    CHECK_OR_EXIT(bottom.green() > 0.99 && bottom.red() < 0.01);
    CHECK_OR_EXIT(outside.red() > 0.99 && outside.green() > 0.99);

    // The renderbuffer follows the view: a larger view gives larger storage.
    view->setFrame(Rect{0, 0, 30, 24});
    // The view is measured when this is called, so it has to be called again after a resize.
    CHECK_OR_EXIT(context->renderbufferStorageFromDrawable(view));
    CHECK_OR_EXIT(context->renderbufferWidth() == 30 && context->renderbufferHeight() == 24);

    // A frame presented from another thread for the old size reaches the main thread after the view was
    // resized and drawn for its new size: the new drawing stays.
    view->setFrame(Rect{0, 0, 20, 20});
    // Opaque white, to be told apart from the blue drawn later: white has full red, blue has none.
    const std::vector<std::uint8_t> stale(20 * 20 * 4, 255);
    // Joining at once fixes the order: the old frame has been handed over before the view is
    // resized, yet it is not delivered until the main run loop runs below.
    std::thread([&] { view->presentPixels(stale.data(), 20, 20); }).join();
    view->setFrame(Rect{0, 0, 30, 24});
    CHECK_OR_EXIT(context->renderbufferStorageFromDrawable(view));
    glViewport(0, 0, 30, 24);
    // Left on, the scissor would confine the clear to the old 20 by 10 area.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CHECK_OR_EXIT(context->presentRenderbuffer());
    // Delivers the old frame last, after the new one has been presented. The view must drop it,
    // because its 20 by 20 pixels no longer fit.
    platform::RunLoop::main().runPending();
    auto shown = view->presentedImage();
    CHECK_OR_EXIT(shown && shown->pixelWidth() == 30 && shown->pixelHeight() == 24);
    CHECK_OR_EXIT(shown->pixelAt(15, 12).blue() > 0.99 && shown->pixelAt(15, 12).red() < 0.01);
    std::exit(0);
}

class GLContextTest : public ::testing::Test {
protected:
    // In this style gtest starts the test program afresh for each exit test instead of just
    // forking, so the child does not inherit a half-copied state of threads or graphics drivers.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The empty pattern accepts whatever the child prints, so the exit code alone decides. A failed
// check's text on stderr names the condition and its line.
TEST_F(GLContextTest, ClearAndTexturedQuadUnderES2) {
    EXPECT_EXIT(runES2(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GLContextTest, ClearAndTexturedQuadUnderES11) {
    EXPECT_EXIT(runES1(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GLContextTest, ContextIsCurrentOnOneThreadAtATime) {
    EXPECT_EXIT(runCrossThread(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GLContextTest, PresentedFrameAppearsInWindowSnapshot) {
    EXPECT_EXIT(runSnapshot(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
