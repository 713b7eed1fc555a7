#include "vexo/player/EAGLView.h"

#include "platform/ui/Screen.h"
#include "playercore/Core/ESRenderer.h"
#include "playercore/VexoPlayerAPI.h"
#include "playercore/render/RenderTiming.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/VXFFmpegPlayer.h"

namespace vexo {

void EAGLView::initWithFrame(const platform::Rect& frame) {
    GLView::initWithFrame(frame);
    setOpaque(true);
    _renderer = VexoPlayerGetRenderer(ShouldUseOpengles2x());
    VXLOG(0x200000, "renderer:%p, opengl version:%d\n", static_cast<const void*>(_renderer),
          _renderer ? _renderer->OpenglVersion() : 0);
}

bool EAGLView::ShouldUseOpengles2x() {
    return ShouldUseOpengles2x(VXDeviceEnvironment::current()->machine(), VXSystemVersion());
}

bool EAGLView::ShouldUseOpengles2x(const std::string& machine, float systemVersion) {
    switch (VXFFmpegPlayer::deviceClassOfMachine(machine)) {
        case 1:
        case 5:
        case 6:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            return systemVersion >= 5.0f;
        default:
            return false;
    }
}

int EAGLView::openGLVersion() { return _renderer ? _renderer->OpenglVersion() : 0; }

void EAGLView::prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                              uint32_t frameHeight) {
    std::lock_guard<std::mutex> guard(_lock);
    _textureWidth = textureWidth;
    _textureHeight = textureHeight;
    _frameWidth = frameWidth;
    _frameHeight = frameHeight;
    if (_renderer) _renderer->prepareTextureW(textureWidth, textureHeight, frameWidth, frameHeight);
}

void EAGLView::render(const AVFrame* frame) {
    std::lock_guard<std::mutex> guard(_lock);
    if (_renderer) _renderer->render(frame);
}

void EAGLView::layoutSubviews() {
    const platform::Rect screen = platform::Screen::mainScreen()->bounds();
    std::lock_guard<std::mutex> guard(_lock);
    if (!_renderer) return;
    _renderer->resizeFromLayer(std::static_pointer_cast<EAGLView>(sharedView()));
    _renderer->prepareTextureW(_textureWidth, _textureHeight, _frameWidth, _frameHeight);
    // Preparing fits the picture again; the chosen mode holds until it is changed (a new size of the view,
    // when the status bar goes with the controls, is no change of mode). The picture shown is drawn again
    // at once in its new place, so that a paused video, or one whose next picture is late, does not keep
    // the old layout; a view that has shown no video has no picture of its own to draw.
    if (_scaleMode != 0)
        _renderer->setScaleMode(_scaleMode, static_cast<uint32_t>(screen.size.width),
                                static_cast<uint32_t>(screen.size.height));
    else if (_frameWidth != 0 && _frameHeight != 0)
        _renderer->render(nullptr);
}

void EAGLView::setScaleMode(int32_t mode) {
    const platform::Rect screen = platform::Screen::mainScreen()->bounds();
    std::lock_guard<std::mutex> guard(_lock);
    _scaleMode = mode;
    if (_renderer)
        _renderer->setScaleMode(mode, static_cast<uint32_t>(screen.size.width),
                                static_cast<uint32_t>(screen.size.height));
}

void EAGLView::resetFrameBuffer() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_renderer) _renderer->resetFrameBuffer();
}

}  // namespace vexo

namespace vexo {

void EAGLView::presentPixels(const std::uint8_t* rgba, int width, int height) {
    ios_vexo_player::RenderTiming& timing = ios_vexo_player::GetRenderTiming();
    if (!timing.enabled.load(std::memory_order_relaxed)) {
        GLView::presentPixels(rgba, width, height);
        return;
    }
    const uint64_t start = ios_vexo_player::RenderTiming::Now();
    GLView::presentPixels(rgba, width, height);
    timing.handOverNs += ios_vexo_player::RenderTiming::Now() - start;
}

}  // namespace vexo
