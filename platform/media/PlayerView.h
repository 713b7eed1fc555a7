#pragma once
// A view whose layer is a PlayerLayer, so it shows the picture of the player given to it.
#include <memory>
#include <string>

#include "platform/media/AssetPlayer.h"
#include "platform/ui/View.h"

namespace platform {

class PlayerView : public View {
public:
    static std::shared_ptr<PlayerView> create(const Rect& frame = {}) { return make<PlayerView>(frame); }
    PlayerLayer& playerLayer() const { return static_cast<PlayerLayer&>(layer()); }
    // The player is kept by the layer, not by the view.
    std::shared_ptr<AssetPlayer> player() const { return playerLayer().player(); }
    void setPlayer(std::shared_ptr<AssetPlayer> player) { playerLayer().setPlayer(std::move(player)); }
    void setVideoFillMode(const std::string& gravity) { playerLayer().setVideoGravity(gravity); }

protected:
    std::shared_ptr<Layer> makeLayer() override { return PlayerLayer::create(); }
};

}  // namespace platform
