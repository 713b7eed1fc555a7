/*
 * Wraps one VXFFmpegPlayer behind a small playback interface, forwarding loading, transport, audio
 * and rendering calls to it. create() builds the wrapper and its player together, and the rest of
 * the code works through that shared _player. Without a player, commands do nothing and queries
 * return zero or null. No playback state is cached here: position, duration and state are asked of
 * the player at each call.
 */
#include "vexo/player/VXVideoPlayer.h"

#include <cstdio>

#include "platform/foundation/FileManager.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/VXFFmpegPlayer.h"

namespace vexo {

std::shared_ptr<VXVideoPlayer> VXVideoPlayer::create() {
    std::shared_ptr<VXVideoPlayer> adapter(new VXVideoPlayer());
    adapter->_player = VXFFmpegPlayer::create();
    return adapter;
}

bool VXVideoPlayer::loadMediaFile(const platform::URL& url, bool isLocalFile, double initPlaybackTime) {
    // Serves the log line only: a missing file doesn't stop the load, and a network address always
    // gives false here.
    const bool exists =
        url.isFileURL() && platform::FileManager::defaultManager()->fileExistsAtPath(url.path());
    VXLOG(0x200000, "url:%s, isLocalFile:%d, playbackProgress:%lf, fileExists:%d\n",
          url.absoluteString().c_str(), isLocalFile ? 1 : 0, initPlaybackTime, exists ? 1 : 0);
    std::printf("url:%s, isLocalFile:%d, playbackProgress:%lf\n", url.absoluteString().c_str(),
                isLocalFile ? 1 : 0, initPlaybackTime);
    if (!_player) return false;
    // The text stays with the player: it is not put on the general pasteboard, where it would replace the
    // user's copy and hand the local address with its content hash to any application.
    const std::string text = url.isFileURL() ? url.path() : url.absoluteString();
    return _player->load(text.c_str(), initPlaybackTime, !isLocalFile) != 0;
}

void VXVideoPlayer::play() {
    VXLOG(0x200000, "call play, player:%p\n", static_cast<const void*>(_player.get()));
    if (_player) _player->play();
}

void VXVideoPlayer::pause() {
    if (_player) _player->pause();
}

// Stopping is no lighter than closing: both close the player's media, while the player object
// itself is kept.
void VXVideoPlayer::stop() { closeVideo(); }
void VXVideoPlayer::close() { closeVideo(); }

void VXVideoPlayer::closeVideo() {
    if (_player) _player->close();
}

void VXVideoPlayer::seekTime(double seconds) {
    if (_player) _player->seek(seconds);
}

// Zero is also the answer without a player, so check it before dividing by it.
double VXVideoPlayer::duration() { return _player ? _player->getMediaDuration() : 0; }

double VXVideoPlayer::currentTime() { return _player ? _player->getMediaCurTime() : 0; }

// The order of the tests decides: playing wins over closed, and closed over loaded. Loaded but not
// playing gives 2; a player that meets none of the tests gives 4, the same as closed. 0 means
// there is no player.
int32_t VXVideoPlayer::state() {
    if (!_player) return 0;
    if (_player->isPlayed()) return 1;
    if (_player->isClosed()) return 4;
    if (_player->isLoaded()) return 2;
    return 4;
}

std::shared_ptr<VXFFmpegPlayerDelegate> VXVideoPlayer::delegate() const {
    return _player ? _player->delegate() : nullptr;
}

// Without a player the delegate is dropped, not kept for later.
void VXVideoPlayer::setDelegate(std::weak_ptr<VXFFmpegPlayerDelegate> delegate) {
    if (_player) _player->setDelegate(std::move(delegate));
}

void VXVideoPlayer::createAudioService() {
    if (_player) _player->createAudioService();
}

void VXVideoPlayer::destroyAudioService() {
    if (_player) _player->destroyAudioService();
}

void VXVideoPlayer::enableLoopFilter(bool enabled) {
    if (_player) _player->enableLoopFilter(enabled);
}

void VXVideoPlayer::switchAudioTrack(int32_t index) {
    if (_player) _player->switchAudioTrack(index);
}

void VXVideoPlayer::setOpenGLVersion(int32_t version) {
    if (_player) _player->setOpenGLVersion(version);
}

}  // namespace vexo
