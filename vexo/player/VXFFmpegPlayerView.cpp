#include "vexo/player/VXFFmpegPlayerView.h"

#include "platform/base/Format.h"
#include "platform/foundation/RunLoop.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/EAGLView.h"
#include "vexo/player/common/VXPlayerLeftView.h"

namespace vexo {
namespace {

std::string describe(const platform::Rect& r) {
    return platform::stringWithFormat("{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width,
                                      r.size.height);
}

}  // namespace

void VXFFmpegPlayerView::initWithFrame(const platform::Rect& frame) {
    VXPlayerView::initWithFrame(frame);
    glView = EAGLView::create(bounds());
    glView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    glView->setUserInteractionEnabled(false);
    insertSubview(glView, 0);
    VXLOG(0x200000, "player view frame:%s, gl view:%p\n", describe(frame).c_str(),
          static_cast<const void*>(glView.get()));
}

std::shared_ptr<platform::View> VXFFmpegPlayerView::contentView() const { return glView; }

void VXFFmpegPlayerView::refreshWithVideoFrameBufferData(const AVFrame* frame) { glView->render(frame); }

void VXFFmpegPlayerView::prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                                        uint32_t frameHeight) {
    // Preparing here rather than waiting for the main thread: the main thread may itself be waiting in a
    // pause for the graph thread, which waits for the decoder that raised this event.
    glView->prepareTexture(textureWidth, textureHeight, frameWidth, frameHeight);
    std::weak_ptr<EAGLView> weak = glView;
    platform::RunLoop::main().post([weak] {
        if (auto view = weak.lock()) view->layoutSubviews();
    });
}

void VXFFmpegPlayerView::setScaleMode(int32_t mode) {
    glView->setScaleMode(mode);
    leftCtlView()->setScaleModeButton(mode);
}

void VXFFmpegPlayerView::resetFrameBuffer() { glView->resetFrameBuffer(); }

int VXFFmpegPlayerView::openGLVersion() const { return glView->openGLVersion(); }

void VXFFmpegPlayerView::layoutSubviews() {
    VXPlayerView::layoutSubviews();
    VXLOG(0x200000, "view frame:%s, gl view frame:%s\n", describe(frame()).c_str(),
          describe(glView->frame()).c_str());
}

}  // namespace vexo
