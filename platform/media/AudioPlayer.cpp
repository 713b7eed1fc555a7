#include "platform/media/AudioPlayer.h"

#include <algorithm>

#include "platform/base/Value.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaProbe.h"

namespace platform {

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::string& url, std::string* error) {
    bool local = !url.empty() && (url.find("://") == std::string::npos || url.rfind("file://", 0) == 0);
    if (!local) {
        if (error) *error = "the audio player plays local files only: \"" + url + "\"";
        return nullptr;
    }
    MediaInfo info = MediaProbe::probe(url);
    if (!info.ok || !info.hasAudio) {
        if (error) *error = info.ok ? "no audio in \"" + url + "\"" : info.error;
        return nullptr;
    }
    std::shared_ptr<AudioPlayer> player(new AudioPlayer());
    player->_url = url;
    player->_duration = info.duration;
    player->_channels = info.channels;
    std::weak_ptr<AudioPlayer> weak = player;
    player->_observer = NotificationCenter::defaultCenter()->addObserver(
        AVAudioSessionInterruptionNotification, nullptr, [weak](const Notification& n) {
            bool began = n.userInfo[AVAudioSessionInterruptionTypeKey].intValue() == 1;
            // The session may be interrupted from any thread; the player lives on the main thread.
            RunLoop::main().post([weak, began] {
                if (auto self = weak.lock()) self->interruption(began);
            });
        });
    return player;
}

AudioPlayer::~AudioPlayer() {
    if (_endTimer) RunLoop::main().cancel(_endTimer);
    NotificationCenter::defaultCenter()->removeObserver(_observer);
}

double AudioPlayer::currentTime() const {
    if (!_playing) return _position;
    return std::min(_duration, _position + (Clock::now() - _anchor));
}

bool AudioPlayer::play() {
    if (_playing) return true;
    if (AudioSession::sharedInstance()->isInterrupted()) return false;
    if (_position >= _duration) _position = 0;
    _playing = true;
    _interrupted = false;
    schedule();
    return true;
}

void AudioPlayer::pause() {
    if (!_playing) return;
    _position = currentTime();
    _playing = false;
    if (_endTimer) RunLoop::main().cancel(_endTimer);
    _endTimer = 0;
}

void AudioPlayer::stop() {
    pause();
    _interrupted = false;
}

void AudioPlayer::setCurrentTime(double seconds) {
    _position = std::clamp(seconds, 0.0, _duration);
    if (_playing) schedule();
}

void AudioPlayer::setVolume(float volume) { _volume = std::clamp(volume, 0.0f, 1.0f); }

void AudioPlayer::schedule() {
    if (_endTimer) RunLoop::main().cancel(_endTimer);
    _anchor = Clock::now();
    std::weak_ptr<AudioPlayer> weak = shared_from_this();
    _endTimer = RunLoop::main().postAfter(std::max(0.0, _duration - _position), [weak] {
        if (auto self = weak.lock()) self->reachedEnd();
    });
}

void AudioPlayer::reachedEnd() {
    _endTimer = 0;
    if (!_playing) return;
    _playing = false;
    _position = 0;
    auto keep = shared_from_this();  // the delegate may drop its last reference
    if (auto delegate = _delegate.lock()) delegate->audioPlayerDidFinishPlaying(*this, true);
}

void AudioPlayer::interruption(bool began) {
    auto keep = shared_from_this();
    if (began) {
        if (!_playing) return;
        pause();
        _interrupted = true;
        if (auto delegate = _delegate.lock()) delegate->audioPlayerBeginInterruption(*this);
    } else {
        if (!_interrupted) return;
        _interrupted = false;
        if (auto delegate = _delegate.lock())
            delegate->audioPlayerEndInterruption(*this, AVAudioSessionInterruptionFlags_ShouldResume);
    }
}

}  // namespace platform
