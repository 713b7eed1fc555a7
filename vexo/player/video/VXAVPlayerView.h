#pragma once
// The player overlay with a playback view that shows the asset player's picture. The playback view lies
// behind the controls, follows the overlay's size and takes no touches.
#include <memory>

#include "platform/media/PlayerView.h"
#include "vexo/player/VXPlayerView.h"

namespace vexo {

// The view whose layer shows an asset player's picture.
class AVPlayerPlaybackView : public platform::PlayerView {
public:
    static std::shared_ptr<AVPlayerPlaybackView> create(const platform::Rect& frame = {}) {
        return make<AVPlayerPlaybackView>(frame);
    }
};

class VXAVPlayerView : public VXPlayerView {
public:
    static std::shared_ptr<VXAVPlayerView> create(const platform::Rect& frame = {}) {
        return make<VXAVPlayerView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setAVPlayer(std::shared_ptr<platform::AssetPlayer> player);

    const std::shared_ptr<AVPlayerPlaybackView>& playbackView() const { return _AVPlayerPlaybackView; }
    void setAVPlayerPlaybackView(std::shared_ptr<AVPlayerPlaybackView> view) {
        _AVPlayerPlaybackView = std::move(view);
    }

private:
    std::shared_ptr<AVPlayerPlaybackView> _AVPlayerPlaybackView;
};

}  // namespace vexo
