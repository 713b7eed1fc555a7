#pragma once
// OpenGL ES contexts over EGL (Mesa's software renderer on the surfaceless platform): API 2 (ES 2.0) or
// API 1 (ES 1.1). A context is current on at most one thread at a time. Drawing goes into framebuffer
// objects; a renderbuffer gets its storage from a drawable (a GL view) and "present" copies the bound
// framebuffer's pixels back to that drawable.
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

enum GLRenderingAPI { kGLRenderingAPIOpenGLES1 = 1, kGLRenderingAPIOpenGLES2 = 2 };

// What a renderbuffer's storage comes from and presents to.
class GLDrawable {
public:
    virtual ~GLDrawable() = default;
    // The drawable's size in pixels.
    virtual void drawablePixelSize(int& width, int& height) const = 0;
    // RGBA rows, top row first, premultiplied as GL produced them. May be called on any thread.
    virtual void presentPixels(const std::uint8_t* rgba, int width, int height) = 0;
};

class GLContext : public std::enable_shared_from_this<GLContext> {
public:
    // nullptr when EGL or the API is not available.
    static std::shared_ptr<GLContext> create(GLRenderingAPI api);
    ~GLContext();

    GLRenderingAPI API() const { return _api; }

    // Makes the context current on the calling thread (nullptr releases the thread's context). Fails when
    // the context is current on another thread.
    static bool setCurrentContext(const std::shared_ptr<GLContext>& context);
    static std::shared_ptr<GLContext> currentContext();

    // Gives the bound renderbuffer (GL_RENDERBUFFER) RGBA8 storage of the drawable's pixel size and
    // remembers the drawable for present. This context must be current.
    bool renderbufferStorageFromDrawable(std::shared_ptr<GLDrawable> drawable);
    // Reads the bound framebuffer (the size given by the last storage call) and hands it to the drawable.
    bool presentRenderbuffer();
    int renderbufferWidth() const { return _width; }
    int renderbufferHeight() const { return _height; }

    // A GL or GL extension function of the current API (ES 1.1 entry points included).
    static void* procAddress(const char* name);

private:
    GLContext() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    GLRenderingAPI _api = kGLRenderingAPIOpenGLES2;
    std::mutex _mutex;
    std::thread::id _owner{};
    std::weak_ptr<GLDrawable> _drawable;
    int _width = 0, _height = 0;
};

}  // namespace platform
