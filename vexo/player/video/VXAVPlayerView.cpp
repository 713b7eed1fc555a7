/*
 * Adds a playback view beneath the inherited player overlay and hands it the player to show;
 * initWithFrame must run before setAVPlayer, which uses that view without a null check.
 */
#include "vexo/player/video/VXAVPlayerView.h"

namespace vexo {

void VXAVPlayerView::initWithFrame(const platform::Rect& frame) {
    VXPlayerView::initWithFrame(frame);
    _AVPlayerPlaybackView = AVPlayerPlaybackView::create(bounds());
    _AVPlayerPlaybackView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _AVPlayerPlaybackView->setUserInteractionEnabled(false);
    insertSubview(_AVPlayerPlaybackView, 0);
}

void VXAVPlayerView::setAVPlayer(std::shared_ptr<platform::AssetPlayer> player) {
    _AVPlayerPlaybackView->setPlayer(std::move(player));
}

}  // namespace vexo
