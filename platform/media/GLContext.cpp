/*
 * Creates OpenGL ES contexts on one shared EGL display, tracks which thread has each one current,
 * and moves finished frames to a drawable. A context must first be made current with
 * setCurrentContext; renderbufferStorageFromDrawable then sizes the bound renderbuffer and
 * remembers the drawable, and presentRenderbuffer reads the pixels back and hands them over. The
 * per-thread current pointer and each context's owner field change together, so a context belongs
 * to at most one thread.
 */
#include "platform/media/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/Log.h"

namespace platform {
namespace {

constexpr GLenum kRGBA8 = 0x8058;  // GL_RGBA8_OES

struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool surfaceless = false;
};

// One EGL display for the process, initialised on first use.
const Display& display() {
    // Initialised once, even when several threads arrive together. A failure is kept as well: the
    // display stays EGL_NO_DISPLAY and later calls to create return nullptr without trying again.
    static Display d = [] {
        Display result;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // The surfaceless platform needs no window system; the default display is the fallback
        // when the entry point is absent or gives no display.
        if (getPlatformDisplay)
            result.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (result.display == EGL_NO_DISPLAY) result.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (result.display == EGL_NO_DISPLAY || !eglInitialize(result.display, &major, &minor)) {
            log::warn("EGL is not available (error {:#x})", eglGetError());
            result.display = EGL_NO_DISPLAY;
            return result;
        }
        const char* extensions = eglQueryString(result.display, EGL_EXTENSIONS);
        result.surfaceless =
            extensions && std::string(extensions).find("EGL_KHR_surfaceless_context") != std::string::npos;
        return result;
    }();
    return d;
}

// A shared pointer, so a context stays alive while it is current on a thread, even after its other
// holders let go.
thread_local std::shared_ptr<GLContext> tCurrent;

}  // namespace

struct GLContext::Impl {
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // a 1x1 pbuffer where surfaceless contexts are not offered
};

std::shared_ptr<GLContext> GLContext::create(GLRenderingAPI api) {
    const Display& d = display();
    if (d.display == EGL_NO_DISPLAY) return nullptr;
    if (api != kGLRenderingAPIOpenGLES1 && api != kGLRenderingAPIOpenGLES2) return nullptr;
    EGLint attributes[] = {EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE,
                           api == kGLRenderingAPIOpenGLES2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_ALPHA_SIZE,
                           8,
                           EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d.display, attributes, &config, 1, &count) || count < 1) return nullptr;
    // The bound API is per-thread EGL state, and eglCreateContext makes a context for whichever
    // API is bound, so this comes first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;
    // The enum values 1 and 2 double as the client version EGL expects.
    EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, static_cast<EGLint>(api), EGL_NONE};
    EGLContext context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return nullptr;
    std::shared_ptr<GLContext> result(new GLContext());
    result->_api = api;
    result->_impl = std::make_unique<Impl>();
    result->_impl->context = context;
    // Without surfaceless support, eglMakeCurrent needs a real surface. One pixel is enough
    // because drawing goes into framebuffer objects.
    if (!d.surfaceless) {
        EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        result->_impl->surface = eglCreatePbufferSurface(d.display, config, size);
    }
    return result;
}

GLContext::~GLContext() {
    if (!_impl) return;
    EGLDisplay d = display().display;
    // EGL puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (eglGetCurrentContext() == _impl->context)
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_impl->surface != EGL_NO_SURFACE) eglDestroySurface(d, _impl->surface);
    eglDestroyContext(d, _impl->context);
}

// Works in the order claim, switch in EGL, release the previous context, then record the new one.
// If the switch fails, the claim is undone and the thread ends with no current context, not with
// its previous one. At most one context mutex is held at a time, so two threads swapping contexts
// cannot deadlock.
bool GLContext::setCurrentContext(const std::shared_ptr<GLContext>& context) {
    EGLDisplay d = display().display;
    // Needed for correctness as well as speed: a context this thread already owns would fail the
    // owner check below.
    if (tCurrent == context) return true;
    // Claim the new context first, under its lock, so two threads asking at once cannot both get it.
    if (context) {
        std::lock_guard l(context->_mutex);
        if (context->_owner != std::thread::id{}) return false;
        context->_owner = std::this_thread::get_id();
    }
    bool ok = d != EGL_NO_DISPLAY;
    if (context && ok)
        ok = eglMakeCurrent(d, context->_impl->surface, context->_impl->surface, context->_impl->context);
    if (!context || !ok) {
        if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // Releasing counts as success even when there is no EGL display.
        if (!context) ok = true;
    }
    // The previous context is handed back only once EGL no longer has it current on this thread.
    if (tCurrent) {
        std::lock_guard l(tCurrent->_mutex);
        tCurrent->_owner = std::thread::id{};
    }
    tCurrent.reset();
    if (context && !ok) {
        std::lock_guard l(context->_mutex);
        context->_owner = std::thread::id{};
        return false;
    }
    tCurrent = context;
    return true;
}

std::shared_ptr<GLContext> GLContext::currentContext() { return tCurrent; }

void* GLContext::procAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool GLContext::renderbufferStorageFromDrawable(std::shared_ptr<GLDrawable> drawable) {
    if (tCurrent.get() != this || !drawable) return false;
    int width = 0, height = 0;
    drawable->drawablePixelSize(width, height);
    if (width <= 0 || height <= 0) return false;
    using Storage = void (*)(GLenum, GLenum, GLsizei, GLsizei);
    // ES 1.1 offers renderbuffers only through the OES extension, so the name depends on the API;
    // both functions have the same signature.
    auto storage = reinterpret_cast<Storage>(
        procAddress(_api == kGLRenderingAPIOpenGLES1 ? "glRenderbufferStorageOES" : "glRenderbufferStorage"));
    if (!storage) return false;
    storage(GL_RENDERBUFFER, kRGBA8, width, height);
    if (glGetError() != GL_NO_ERROR) return false;
    // Stored only after GL accepted the storage, so a failed call keeps the earlier drawable and
    // size. The drawable is held weakly: the context does not keep a view alive, and presenting
    // fails once it is gone.
    _drawable = drawable;
    _width = width;
    _height = height;
    return true;
}

bool GLContext::presentRenderbuffer() {
    if (tCurrent.get() != this) return false;
    auto drawable = _drawable.lock();
    if (!drawable || _width <= 0 || _height <= 0) return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(_width) * _height * 4);
    using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    auto read = reinterpret_cast<ReadPixels>(procAddress("glReadPixels"));
    read(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom-up; the drawable takes them top row first.
    std::vector<std::uint8_t> flipped(pixels.size());
    std::size_t row = static_cast<std::size_t>(_width) * 4;
    // With a height of 3 and a width of 2 a row is 8 bytes, and output row 0 is copied from byte
    // 16, the last GL row.
    for (int y = 0; y < _height; ++y)
        std::copy_n(pixels.data() + static_cast<std::size_t>(_height - 1 - y) * row, row,
                    flipped.data() + y * row);
    // The buffer lives only until this function returns, so a drawable must copy the pixels it
    // wants to keep.
    drawable->presentPixels(flipped.data(), _width, _height);
    return true;
}

}  // namespace platform
