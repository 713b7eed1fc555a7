/*
 * Draws a video with OpenGL ES 1 calls looked up by name, into a framebuffer whose colour storage
 * comes from the view itself. create builds the context and framebuffer once; startAnimation then
 * takes a video, starts its decoding and a repeating timer, and each tick ends in drawView. There
 * getFrame moves a due frame into the texture before the quad is drawn and presented. GL calls act
 * on the current context, so startAnimation, stopAnimation and drawView switch to _context before
 * they need it. stopAnimation undoes a start in order: timer, decoding, texture, then the
 * reference to the video.
 */
#include "browser/reader/gif/PlayerView.h"

#include "platform/base/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/media/GLContext.h"

namespace browser {
namespace {

// F must spell out the exact signature of the entry point, because the cast accepts whatever type
// it is given. The lookup is repeated at each use; nothing is cached here.
template <class F>
F gl(const char* name) {
    return reinterpret_cast<F>(platform::GLContext::procAddress(name));
}

constexpr unsigned kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kColorAttachment0 = 0x8CE0;
constexpr unsigned kRenderbufferWidth = 0x8D42, kRenderbufferHeight = 0x8D43, kFramebufferComplete = 0x8CD5;
constexpr unsigned kTexture2D = 0x0DE1, kBlend = 0x0BE2, kDepthTest = 0x0B71;
constexpr unsigned kMagFilter = 0x2800, kMinFilter = 0x2801;
constexpr int kLinear = 0x2601;
constexpr unsigned kProjection = 0x1701, kModelView = 0x1700;
constexpr unsigned kColorBufferBit = 0x4000, kDepthBufferBit = 0x0100;
constexpr unsigned kVertexArray = 0x8074, kTextureCoordArray = 0x8078, kFloat = 0x1406, kTriangleStrip = 0x0005;

// The corners run bottom left, bottom right, top left, top right, the order in which a four-vertex
// strip covers the view. kBaseCoords gives the bottom pair v = 1 and the top pair v = 0, so the
// first row of the texture data appears at the top.
const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
const float kBaseCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};

}  // namespace

std::shared_ptr<PlayerView> PlayerView::create(const platform::Rect& frame) {
    // createFramebuffer passes sharedView() on as the drawable, so setUp runs on the finished,
    // shared object and not in a constructor.
    auto view = make<PlayerView>(frame);
    if (!view->setUp()) return nullptr;
    return view;
}

bool PlayerView::setUp() {
    setOpaque(true);
    _context = platform::GLContext::create(platform::kGLRenderingAPIOpenGLES1);
    if (!_context || !platform::GLContext::setCurrentContext(_context)) return false;
    _tex_sx = _tex_sy = 1;
    _animationInterval = 1.0 / 60;
    destroyFramebuffer();
    createFramebuffer();
    drawView();
    return true;
}

// stopAnimation goes first because releasing the texture needs the context, which it may also make
// current. The framebuffer names are deleted only while _context is current, as the same numbers
// could name other objects in another context.
PlayerView::~PlayerView() {
    stopAnimation();
    if (_context && platform::GLContext::currentContext() == _context) {
        destroyFramebuffer();
        platform::GLContext::setCurrentContext(nullptr);
    }
}

// Both objects are bound before storage is requested, since the later calls act on the bound ones.
// The size is read back from the renderbuffer, so the viewport in drawView matches the pixels
// really allocated.
bool PlayerView::createFramebuffer() {
    gl<void (*)(int, unsigned*)>("glGenFramebuffersOES")(1, &_viewFramebuffer);
    gl<void (*)(int, unsigned*)>("glGenRenderbuffersOES")(1, &_viewRenderbuffer);
    gl<void (*)(unsigned, unsigned)>("glBindFramebufferOES")(kFramebuffer, _viewFramebuffer);
    gl<void (*)(unsigned, unsigned)>("glBindRenderbufferOES")(kRenderbuffer, _viewRenderbuffer);
    _context->renderbufferStorageFromDrawable(std::dynamic_pointer_cast<platform::GLDrawable>(sharedView()));
    gl<void (*)(unsigned, unsigned, unsigned, unsigned)>("glFramebufferRenderbufferOES")(
        kFramebuffer, kColorAttachment0, kRenderbuffer, _viewRenderbuffer);
    auto parameter = gl<void (*)(unsigned, unsigned, int*)>("glGetRenderbufferParameterivOES");
    parameter(kRenderbuffer, kRenderbufferWidth, &_backingWidth);
    parameter(kRenderbuffer, kRenderbufferHeight, &_backingHeight);
    const unsigned status = gl<unsigned (*)(unsigned)>("glCheckFramebufferStatusOES")(kFramebuffer);
    if (status != kFramebufferComplete) {
        platform::log::warn("failed to make complete framebuffer object {:x}", status);
        return false;
    }
    return true;
}

// Zeroed names make a repeated call do nothing; setUp relies on that when it calls this before
// anything exists.
void PlayerView::destroyFramebuffer() {
    if (_viewFramebuffer) gl<void (*)(int, const unsigned*)>("glDeleteFramebuffersOES")(1, &_viewFramebuffer);
    if (_viewRenderbuffer) gl<void (*)(int, const unsigned*)>("glDeleteRenderbuffersOES")(1, &_viewRenderbuffer);
    _viewFramebuffer = 0;
    _viewRenderbuffer = 0;
}

// A null video ends a running animation and starts nothing.
void PlayerView::startAnimation(std::shared_ptr<Video> video) {
    if (_animationTimer) stopAnimation();
    _vid = std::move(video);
    if (!_vid) return;
    float scale[2];
    _vid->frameClipScale(scale);
    _tex_sx = scale[0];
    _tex_sy = scale[1];
    // The texture is made with this view's context current.
    if (platform::GLContext::currentContext() != _context) platform::GLContext::setCurrentContext(_context);
    _vid->play(true);
    // The timer's callback holds the view weakly, so a running timer does not keep it alive; a
    // tick that finds the view gone invalidates the timer.
    std::weak_ptr<PlayerView> weak = std::static_pointer_cast<PlayerView>(sharedView());
    _animationTimer = platform::Timer::scheduledTimer(_animationInterval, true, [weak](platform::Timer& timer) {
        auto self = weak.lock();
        if (!self) {
            timer.invalidate();
            return;
        }
        self->timerDrawView();
    });
    setNeedsDisplay();
    drawView();
}

void PlayerView::stopAnimation() {
    if (_animationTimer) _animationTimer->invalidate();
    _animationTimer.reset();
    if (_vid) {
        // Stopping comes before the texture release: stop waits for the cache lock, so a decode in
        // progress has ended by the time it returns.
        _vid->stop();
        // The texture goes here, where its context can be current; the video itself may end on its thread.
        if (_context && (platform::GLContext::currentContext() == _context ||
                         platform::GLContext::setCurrentContext(_context)))
            _vid->releaseTexture();
    }
    _vid.reset();
}

void PlayerView::setAnimationTimer(std::shared_ptr<platform::Timer> timer) {
    if (_animationTimer && _animationTimer != timer) _animationTimer->invalidate();
    _animationTimer = std::move(timer);
}

void PlayerView::setAnimationInterval_(double seconds) {
    _animationInterval = seconds;
    if (!_animationTimer) return;
    std::weak_ptr<PlayerView> weak = std::static_pointer_cast<PlayerView>(sharedView());
    setAnimationTimer(platform::Timer::scheduledTimer(seconds, true, [weak](platform::Timer& timer) {
        auto self = weak.lock();
        if (!self) {
            timer.invalidate();
            return;
        }
        self->drawView();
    }));
}

void PlayerView::timerDrawView() {
    // The flag is cleared on the first tick even when no parent is set, and startAnimation does
    // not raise it again, so the insertion is tried once per view and not once per video.
    if (_bFirstTimerDraw) {
        if (auto parent = _parentView.lock()) parent->addSubview(sharedView());
        _bFirstTimerDraw = false;
    }
    drawView();
}

void PlayerView::drawRect(const platform::Rect&) { drawView(); }

void PlayerView::touchesMoved(const platform::TouchSet&, platform::Event*) { drawView(); }

void PlayerView::drawView() {
    if (!_context) return;
    if (platform::GLContext::currentContext() != _context && !platform::GLContext::setCurrentContext(_context))
        return;
    gl<void (*)(unsigned, unsigned)>("glBindFramebufferOES")(kFramebuffer, _viewFramebuffer);
    gl<void (*)(int, int, int, int)>("glViewport")(0, 0, _backingWidth, _backingHeight);
    gl<void (*)(unsigned)>("glEnable")(kBlend);
    gl<void (*)(unsigned)>("glDisable")(kDepthTest);
    // These calls change the texture bound at this moment, ahead of the bind further down. That is
    // how the nearest filters set when a texture is made become linear.
    auto parameter = gl<void (*)(unsigned, unsigned, int)>("glTexParameteri");
    parameter(kTexture2D, kMagFilter, kLinear);
    parameter(kTexture2D, kMinFilter, kLinear);
    gl<void (*)(unsigned)>("glMatrixMode")(kProjection);
    gl<void (*)()>("glLoadIdentity")();
    gl<void (*)(float, float, float, float, float, float)>("glOrthof")(-1, 1, -1, 1, -1, 1);
    gl<void (*)(unsigned)>("glMatrixMode")(kModelView);
    gl<void (*)()>("glLoadIdentity")();

    const platform::Size size = bounds().size;
    // The coordinates reach slightly past the picture, so it is drawn a little smaller than the
    // view. With a width of 200 and _tex_sx 0.5, su is 0.5 * 1.05 = 0.525, and the picture's right
    // edge falls at 0.5 / 0.525, about 95% of the width. An empty side skips the division.
    const float su = size.width > 0 ? static_cast<float>(_tex_sx * (1 + 10.0 / size.width)) : _tex_sx;
    const float sv = size.height > 0 ? static_cast<float>(_tex_sy * (1 + 25.0 / size.height)) : _tex_sy;
    for (int i = 0; i < 4; ++i) {
        _coords[i * 2] = kBaseCoords[i * 2] * su;
        _coords[i * 2 + 1] = kBaseCoords[i * 2 + 1] * sv;
    }
    gl<void (*)(float, float, float, float)>("glClearColor")(0.1f, 0.1f, 0.1f, 1);
    gl<void (*)(unsigned)>("glClear")(kColorBufferBit | kDepthBufferBit);
    gl<void (*)(int, unsigned, int, const void*)>("glVertexPointer")(2, kFloat, 0, kQuad);
    gl<void (*)(int, unsigned, int, const void*)>("glTexCoordPointer")(2, kFloat, 0, _coords);
    gl<void (*)(unsigned)>("glEnableClientState")(kVertexArray);
    gl<void (*)(unsigned)>("glEnableClientState")(kTextureCoordArray);

    // The upload inside getFrame needs the context made current above and has to precede the draw,
    // or a due frame would appear one draw late.
    if (_vid) _vid->getFrame();
    if (platform::GLContext::currentContext() != _context) platform::GLContext::setCurrentContext(_context);
    if (_vid && _vid->tex() && _vid->tex()->name) {
        gl<void (*)(unsigned)>("glEnable")(kTexture2D);
        gl<void (*)(unsigned, unsigned)>("glBindTexture")(kTexture2D, _vid->tex()->name);
    } else {
        // Until a texture with a GL name exists the quad is drawn untextured.
        gl<void (*)(unsigned)>("glDisable")(kTexture2D);
    }
    gl<void (*)(unsigned, int, int)>("glDrawArrays")(kTriangleStrip, 0, 4);
    // presentRenderbuffer is given no name, so the view's own colour buffer is bound first.
    gl<void (*)(unsigned, unsigned)>("glBindRenderbufferOES")(kRenderbuffer, _viewRenderbuffer);
    _context->presentRenderbuffer();
}

}  // namespace browser
