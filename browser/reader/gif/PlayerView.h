#pragma once
// The view that shows a playing GIF: an OpenGL ES 1 context drawing the video's texture as one quad at 60
// ticks a second, asking the video for its due frame at every draw. A parent view, when given, receives
// the player on its first tick. The render buffer keeps the size the view had when it was made.
#include <memory>

#include "browser/reader/gif/Video.h"
#include "platform/media/GLView.h"

namespace platform {
class GLContext;
class Timer;
}  // namespace platform

namespace browser {

class PlayerView : public platform::GLView {
public:
    // Null when no OpenGL ES 1 context can be made: the image views then show the still picture.
    static std::shared_ptr<PlayerView> create(const platform::Rect& frame);
    ~PlayerView() override;
    void layoutSubviews() override {}
    // Both draw the due frame at once.
    void drawRect(const platform::Rect& rect) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;

    const std::shared_ptr<platform::GLContext>& context() const { return _context; }
    std::weak_ptr<platform::View> parentView() const { return _parentView; }
    void setParentView(std::weak_ptr<platform::View> parent) { _parentView = std::move(parent); }
    double animationInterval() const { return _animationInterval; }
    // The period the next startAnimation uses.
    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    // Sets the period and, while a timer runs, replaces it by one of the new period that draws directly
    // (without the first tick's insertion into the parent).
    void setAnimationInterval_(double seconds);
    // Invalidates the running timer and keeps this one.
    void setAnimationTimer(std::shared_ptr<platform::Timer> timer);
    const std::shared_ptr<Video>& vid() const { return _vid; }

    // Stops a video already shown, then plays this one looping and draws on every tick.
    void startAnimation(std::shared_ptr<Video> video);
    void stopAnimation();
    void timerDrawView();
    void drawView();
    // The texture coordinates of the quad's corners (u, v pairs) used by the last draw.
    const float* textureCoordinates() const { return _coords; }
    int backingWidth() const { return _backingWidth; }
    int backingHeight() const { return _backingHeight; }

private:
    bool setUp();
    bool createFramebuffer();
    void destroyFramebuffer();

    std::shared_ptr<platform::GLContext> _context;
    unsigned _viewRenderbuffer = 0;
    unsigned _viewFramebuffer = 0;
    int _backingWidth = 0;
    int _backingHeight = 0;
    std::shared_ptr<platform::Timer> _animationTimer;
    float _tex_sx = 1;
    float _tex_sy = 1;
    bool _bFirstTimerDraw = true;
    std::shared_ptr<Video> _vid;
    std::weak_ptr<platform::View> _parentView;
    double _animationInterval = 1.0 / 60;
    float _coords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
};

}  // namespace browser
