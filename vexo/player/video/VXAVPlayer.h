#pragma once
// The player interface over the platform's asset player: a load makes a new player for the URL and seeks
// it to the start position without playing; stop pauses and keeps the item, close drops the player.
// Times cross to the platform in nanosecond steps.
#include <cstdint>
#include <memory>
#include <string>

#include "vexo/player/VXPlayerDelegate.h"

namespace platform {
class AssetPlayer;
}

namespace vexo {

class VXAVPlayer : public VXPlayerDelegate {
public:
    static std::shared_ptr<VXAVPlayer> create() { return std::make_shared<VXAVPlayer>(); }

    bool loadMediaFile(const platform::URL& url, bool isLocalFile, double initPlaybackTime) override;
    void play() override;
    void pause() override;
    void stop() override;
    void close() override;
    void seekTime(double seconds) override;
    // 0 without a player or item, and while the length is not known yet.
    double duration() override;
    // 0 without a player.
    double currentTime() override;
    std::string url() const override { return _url; }
    void setUrl(const std::string& url) override { _url = url; }
    int32_t state() override { return _state; }

    std::shared_ptr<platform::AssetPlayer> player() const { return _player; }
    void setPlayer(std::shared_ptr<platform::AssetPlayer> player) { _player = std::move(player); }

private:
    std::shared_ptr<platform::AssetPlayer> _player;
    int32_t _state = 0;
    std::string _url;
};

}  // namespace vexo
