/*
 * Passes the player calls on to one system audio player and keeps the last command in _state: 1
 * after play, 2 after pause, 4 after stop or close. The state changes even when no system player
 * exists, while durations and times then read 0. Events of the system player go to a weakly held
 * delegate.
 */
#include "vexo/player/audio/VXAudioPlayer.h"

#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {
constexpr uint32_t kLogArea = 0x200000;
}

bool VXAudioPlayer::loadMediaFile(const platform::URL& url, bool isLocalFile, double) {
    // Only files on the device play here; anything else would be a load that did nothing.
    if (!isLocalFile) return false;
    // The old player is detached before it stops, so it cannot report to this object while being
    // replaced.
    if (_player) {
        _player->setDelegate({});
        _player->stop();
    }
    std::string error;
    _player = platform::AudioPlayer::create(url.absoluteString(), &error);
    // The former player is already gone at this point, so after a failed load there is none.
    if (!_player) {
        VXLOG_ERROR(kLogArea, "error:%@", error);
        return false;
    }
    _player->setDelegate(std::static_pointer_cast<platform::AudioPlayerDelegate>(shared_from_this()));
    _player->play();
    return true;
}

void VXAudioPlayer::play() {
    _state = 1;
    if (_player) _player->play();
}

void VXAudioPlayer::pause() {
    _state = 2;
    if (_player) _player->pause();
}

void VXAudioPlayer::stop() {
    _state = 4;
    if (_player) _player->stop();
}

void VXAudioPlayer::close() {
    _state = 4;
    if (!_player) return;
    _player->setDelegate({});
    _player->stop();
    _player.reset();
}

void VXAudioPlayer::seekTime(double seconds) {
    if (_player) _player->setCurrentTime(seconds);
}

double VXAudioPlayer::duration() { return _player ? _player->duration() : 0; }

double VXAudioPlayer::currentTime() { return _player ? _player->currentTime() : 0; }

void VXAudioPlayer::setVolume(float volume) {
    if (_player) _player->setVolume(volume);
}

// The state is left alone when the file ends: it still reads 1 until stop or close is called.
void VXAudioPlayer::audioPlayerDidFinishPlaying(platform::AudioPlayer&, bool) {
    if (auto d = delegate()) d->playerPlaybackDidFinished(*this);
}

void VXAudioPlayer::audioPlayerDecodeErrorDidOccur(platform::AudioPlayer&, const std::string& error) {
    if (auto d = delegate(); d && d->respondsToPlayerDecodeError()) d->playerDecodeError(*this, error);
}

// Interruptions go through this object's own pause and play, so that the state follows them.
void VXAudioPlayer::audioPlayerBeginInterruption(platform::AudioPlayer&) { pause(); }

void VXAudioPlayer::audioPlayerEndInterruption(platform::AudioPlayer&, unsigned) { play(); }

}  // namespace vexo
