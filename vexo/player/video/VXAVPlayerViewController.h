#pragma once
// The common player screen over the asset player. Each appearance finds out whether the entry plays from
// the device, loads it at its stored position, shows its picture and plays it; the end of the item leaves
// the screen through its dismiss block, and each disappearance closes the player and zeroes the times.
#include <cstdint>
#include <memory>

#include "vexo/player/VXPlayerViewController.h"

namespace vexo {

class VXAVPlayer;
class VXAVPlayerView;

class VXAVPlayerViewController : public VXPlayerViewController {
public:
    static std::shared_ptr<VXAVPlayerViewController> create() { return make<VXAVPlayerViewController>(); }
    VXAVPlayerViewController();
    ~VXAVPlayerViewController() override;

    std::shared_ptr<VXPlayerDelegate> player() override;
    std::shared_ptr<VXPlayerView> playerView() override;
    const std::shared_ptr<VXAVPlayer>& AVPlayer() const { return _AVPlayer; }
    void setAVPlayer(std::shared_ptr<VXAVPlayer> player) { _AVPlayer = std::move(player); }
    const std::shared_ptr<VXAVPlayerView>& AVPlayerView() const { return _AVPlayerView; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void loadVideo() override;
    void loadAndPlayCurrentVideo() override;
    void refreshTimerFired() override;

private:
    // Loads the current entry, hands the player to the overlay and watches for the item's end.
    void openCurrentEntry(double start);
    void stopWatchingEnd();

    std::shared_ptr<VXAVPlayer> _AVPlayer;
    std::shared_ptr<VXAVPlayerView> _AVPlayerView;
    std::uint64_t _endToken = 0;
};

}  // namespace vexo
