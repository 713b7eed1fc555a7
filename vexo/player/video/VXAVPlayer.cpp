#include "vexo/player/video/VXAVPlayer.h"

#include <cmath>
#include <limits>

#include "platform/media/AssetPlayer.h"

namespace vexo {

namespace {

// Seconds as the platform's time value of 1,000,000,000 units per second carries them.
double timeValue(double seconds) { return std::round(seconds * 1e9) / 1e9; }

}  // namespace

bool VXAVPlayer::loadMediaFile(const platform::URL& url, bool, double initPlaybackTime) {
    _url = url.absoluteString();
    _player = platform::AssetPlayer::createWithURL(_url);
    if (_player) _player->seekToTime(timeValue(initPlaybackTime));
    return _player != nullptr;
}

void VXAVPlayer::play() {
    _state = 1;
    if (_player) _player->play();
}

void VXAVPlayer::pause() {
    _state = 2;
    if (_player) _player->pause();
}

void VXAVPlayer::stop() {
    _state = 4;
    if (_player) _player->pause();
}

void VXAVPlayer::close() {
    _state = 4;
    _player.reset();
}

void VXAVPlayer::seekTime(double seconds) {
    if (_player) _player->seekToTime(timeValue(seconds));
}

double VXAVPlayer::duration() {
    if (!_player || !_player->currentItem()) return 0;
    const double seconds = _player->currentItem()->duration();
    return std::isfinite(seconds) ? seconds : 0;
}

double VXAVPlayer::currentTime() {
    // Without a player this is the seconds of an empty time value, which are not a number.
    if (!_player) return std::numeric_limits<double>::quiet_NaN();
    return _player->currentTime();
}

}  // namespace vexo
