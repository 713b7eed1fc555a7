#pragma once
// A view backed by OpenGL ES: a GL context's renderbuffer takes its storage from the view (bounds size
// times the layer's contents scale), and every present puts the rendered pixels into the view's layer
// contents, so window snapshots show what GL drew.
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/media/GLContext.h"
#include "platform/ui/View.h"

namespace platform {

class Image;

class GLView : public View, public GLDrawable {
public:
    GLView() = default;
    static std::shared_ptr<GLView> create(const Rect& frame = {}) { return make<GLView>(frame); }
    void initWithFrame(const Rect& frame) override;
    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;

    void drawablePixelSize(int& width, int& height) const override;
    // From any thread: the image reaches the layer on the main thread (at once when called there), unless
    // the view's drawable size has changed by then.
    void presentPixels(const std::uint8_t* rgba, int width, int height) override;

    // The last presented frame (main thread).
    std::shared_ptr<Image> presentedImage() const;
    std::uint64_t presentCount() const;

private:
    void updatePixelSize();
    mutable std::mutex _sizeMutex;
    int _pixelWidth = 0, _pixelHeight = 0;
    std::uint64_t _presents = 0;
};

}  // namespace platform
