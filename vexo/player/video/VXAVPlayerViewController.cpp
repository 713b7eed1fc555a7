/*
 * Connects the base player screen, which drives the life cycle, with the asset player that loads
 * an entry and the overlay view that shows it. An appearance and a direct load call both go
 * through openCurrentEntry and then play. Whether the entry is local must be settled before
 * opening, because the load takes that flag. A single notification token tells whether an item's
 * end is being watched.
 */
#include "vexo/player/video/VXAVPlayerViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetPlayer.h"
#include "vexo/player/video/VXAVPlayer.h"
#include "vexo/player/video/VXAVPlayerView.h"

namespace vexo {

VXAVPlayerViewController::VXAVPlayerViewController() : _AVPlayer(VXAVPlayer::create()) {}

VXAVPlayerViewController::~VXAVPlayerViewController() { stopWatchingEnd(); }

std::shared_ptr<VXPlayerDelegate> VXAVPlayerViewController::player() { return _AVPlayer; }
std::shared_ptr<VXPlayerView> VXAVPlayerViewController::playerView() { return _AVPlayerView; }

void VXAVPlayerViewController::loadView() {
    VXPlayerViewController::loadView();
    // The bounds are read before setView replaces the base view, so the overlay starts at the same
    // size.
    const platform::Rect bounds = view() ? view()->bounds() : platform::Rect();
    _AVPlayerView = VXAVPlayerView::create(bounds);
    _AVPlayerView->setBackgroundColor(platform::Color::blackColor());
    _AVPlayerView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _AVPlayerView->setDelegate(std::static_pointer_cast<VXPlayerViewDelegate>(self()));
    setView(_AVPlayerView);
}

void VXAVPlayerViewController::viewWillAppear(bool animated) {
    VXPlayerViewController::viewWillAppear(animated);
    // A finished download plays from its file, not from the engine's address.
    detectIsLocalPlaying();
    _AVPlayerView->setDownloadRecordHash(isLocalPlaying() ? std::nullopt : currentRecordHash());
}

void VXAVPlayerViewController::viewDidAppear(bool animated) {
    VXPlayerViewController::viewDidAppear(animated);
    openCurrentEntry(currentRecordPlaybackProgress());
    play();
}

void VXAVPlayerViewController::viewDidDisappear(bool animated) {
    VXPlayerViewController::viewDidDisappear(animated);
    // The observer goes first, so closing the player cannot reach the end handler and dismiss the
    // screen.
    stopWatchingEnd();
    _AVPlayer->close();
    _AVPlayerView->setAVPlayer(nullptr);
    _AVPlayerView->setElapsedTime(0);
    _AVPlayerView->setTotalTime(0);
}

void VXAVPlayerViewController::loadVideo() {
    openCurrentEntry(currentRecordPlaybackProgress());
    play();
}

void VXAVPlayerViewController::loadAndPlayCurrentVideo() {
    // The current entry may differ from the one examined at the last appearance, so the local flag
    // and the hash are worked out again before opening.
    detectIsLocalPlaying();
    _AVPlayerView->setDownloadRecordHash(isLocalPlaying() ? std::nullopt : currentRecordHash());
    openCurrentEntry(initialPlaybackTime());
    play();
    setPreviousAndNextButtonState();
}

void VXAVPlayerViewController::openCurrentEntry(double start) {
    // Dropping the old observer before the load can fail keeps at most one registered, and none
    // after an early return.
    stopWatchingEnd();
    const auto url = currentRecordURL();
    if (!url || !_AVPlayer->loadMediaFile(*url, isLocalPlaying(), start)) return;
    auto player = _AVPlayer->player();
    _AVPlayerView->setAVPlayer(player);
    std::weak_ptr<VXAVPlayerViewController> weak =
        std::static_pointer_cast<VXAVPlayerViewController>(shared_from_this());
    std::weak_ptr<platform::PlayerItem> item = player->currentItem();
    // The observer names no sender, so the ends of other players' items arrive too and the handler
    // compares items. Both captures are weak, so the registration keeps neither screen nor item
    // alive. The null test on ended matters because a null pointer would equal an expired item.
    _endToken = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::AVPlayerItemDidPlayToEndTimeNotification, nullptr,
        [weak, item](const platform::Notification& n) {
            auto screen = weak.lock();
            auto ended = n.objectAs<platform::PlayerItem>();
            if (screen && ended && ended == item.lock()) screen->exitPlayerViewController();
        });
}

void VXAVPlayerViewController::stopWatchingEnd() {
    // A token of zero means nothing is registered, so a second call, such as the destructor's
    // after a disappearance, removes nothing.
    if (_endToken) platform::NotificationCenter::defaultCenter()->removeObserver(_endToken);
    _endToken = 0;
}

void VXAVPlayerViewController::refreshTimerFired() {
    // The length becomes known once the item has loaded; the overlay shows it beside the elapsed time.
    const double total = _AVPlayer->duration();
    if (_AVPlayerView && total > 0 && _AVPlayerView->totalTime() != total) _AVPlayerView->setTotalTime(total);
    VXPlayerViewController::refreshTimerFired();
}

}  // namespace vexo
