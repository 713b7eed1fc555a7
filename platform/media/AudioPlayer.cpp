/*
 * Plays one local file, keeping the time and the sound apart. On the main thread the position
 * follows the Clock from an anchor, and a timer set for the remaining time ends playback; the
 * sound comes from an output unit whose own thread reads the decoded PCM. Playback therefore runs
 * and finishes even when nothing can be heard. play(), pause() and seeks settle the time first and
 * then start or stop the unit, and a session interruption goes through pause().
 */
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/Value.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/base/Log.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/AudioSession.h"
#include "platform/media/DecodedAudio.h"
#include "platform/media/MediaProbe.h"

namespace platform {

// The decoded file and the output unit that plays it; the unit's thread reads the frames from `frame` on.
struct AudioPlayer::Sound {
    std::shared_ptr<const DecodedAudio> pcm;
    // Declared after pcm and so destroyed before it: the unit's destructor joins the thread that
    // reads the samples.
    std::unique_ptr<AudioOutputUnit> unit;
    std::atomic<std::size_t> frame{0};
    std::atomic<float> volume{1};

    static std::int32_t render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t,
                               std::uint32_t frames, AudioBufferList* io) {
        auto* self = static_cast<Sound*>(refCon);
        auto* out = static_cast<std::int16_t*>(io->mBuffers[0].mData);
        std::size_t at = self->frame.load();
        std::size_t total = self->pcm->frames();
        // With 5000 frames in the file and 4096 played, a pull of 1024 copies 904 and the memset
        // below fills the other 120 with silence. Past the end n is 0 and the whole slice is
        // silent.
        std::size_t n = at < total ? std::min<std::size_t>(frames, total - at) : 0;
        // setVolume() clamps the gain to between 0 and 1, so the products below still fit 16 bits.
        float gain = self->volume.load();
        const std::int16_t* in = self->pcm->samples.data() + at * DecodedAudio::kChannels;
        for (std::size_t i = 0; i < n * DecodedAudio::kChannels; ++i)
            out[i] = static_cast<std::int16_t>(in[i] * gain);
        std::memset(out + n * DecodedAudio::kChannels, 0, (frames - n) * DecodedAudio::kChannels * 2);
        self->frame = at + n;
        return kAudioNoErr;
    }
};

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
    // The observer holds a weak pointer, so it does not keep the player alive; the destructor
    // removes it.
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
    // With _position at 10 and the anchor 3.5 s ago this is 13.5. The cap holds the time at the
    // end until the end timer has run.
    return std::min(_duration, _position + (Clock::now() - _anchor));
}

bool AudioPlayer::play() {
    if (_playing) return true;
    if (AudioSession::sharedInstance()->isInterrupted()) return false;
    if (_position >= _duration) _position = 0;
    _playing = true;
    _interrupted = false;
    schedule();
    startSound();
    return true;
}

void AudioPlayer::pause() {
    if (!_playing) return;
    // Taken while _playing is still set, since currentTime() stops following the Clock once it is
    // cleared.
    _position = currentTime();
    _playing = false;
    if (_endTimer) RunLoop::main().cancel(_endTimer);
    _endTimer = 0;
    stopSound();
}

// Keeps the position, unlike reaching the end, and forgets an interruption so that its end is not
// reported to the delegate.
void AudioPlayer::stop() {
    pause();
    _interrupted = false;
}

void AudioPlayer::setCurrentTime(double seconds) {
    _position = std::clamp(seconds, 0.0, _duration);
    if (_playing) {
        schedule();
        // The unit is stopped around the change because render() stores its own frame after each
        // pull and could overwrite the new one.
        stopSound();
        startSound();
    }
}

void AudioPlayer::setVolume(float volume) {
    _volume = std::clamp(volume, 0.0f, 1.0f);
    if (_sound) _sound->volume = _volume;
}

void AudioPlayer::startSound() {
    // This block runs once per player: _sound stays set even when a step fails, so the file is not
    // decoded again and later calls leave at the unit check below.
    if (!_sound) {
        _sound = std::make_shared<Sound>();
        auto unit = AudioOutputUnit::create();
        // Without a sink nothing would be heard: the file is not decoded at all.
        if (!unit || !unit->hasSink()) return;
        std::string error;
        auto pcm = DecodedAudio::decodeFile(_url, &error);
        if (!pcm) {
            // Nothing can be heard: the delegate is told, and the end reports that the file did not play.
            log::warn("audio player: {}", error);
            _undecodable = true;
            std::weak_ptr<AudioPlayer> weak = shared_from_this();
            RunLoop::main().post([weak, error] {
                auto self = weak.lock();
                if (!self) return;
                if (auto delegate = self->_delegate.lock())
                    delegate->audioPlayerDecodeErrorDidOccur(*self, error);
            });
            return;
        }
        _sound->pcm = std::make_shared<const DecodedAudio>(std::move(*pcm));
        AudioStreamBasicDescription f;
        f.mSampleRate = DecodedAudio::kSampleRate;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        f.mChannelsPerFrame = DecodedAudio::kChannels;
        f.mBitsPerChannel = 16;
        f.mBytesPerFrame = f.mBytesPerPacket = 2 * DecodedAudio::kChannels;
        f.mFramesPerPacket = 1;
        unit->setStreamFormat(f);
        unit->setRenderCallback(&Sound::render, _sound.get());
        unit->setMaximumFramesPerSlice(1024);
        if (unit->initialize() != kAudioNoErr) return;
        _sound->unit = std::move(unit);
    }
    if (!_sound->unit) return;
    _sound->volume = _volume;
    _sound->frame = static_cast<std::size_t>(_position * DecodedAudio::kSampleRate);
    _sound->unit->start();
}

void AudioPlayer::stopSound() {
    if (_sound && _sound->unit) _sound->unit->stop();
}

void AudioPlayer::schedule() {
    if (_endTimer) RunLoop::main().cancel(_endTimer);
    // The anchor is the Clock time at which _position holds. At 12.5 s in a file of 30 s the end
    // timer is set 17.5 s ahead.
    _anchor = Clock::now();
    std::weak_ptr<AudioPlayer> weak = shared_from_this();
    _endTimer = RunLoop::main().postAfter(std::max(0.0, _duration - _position), [weak] {
        if (auto self = weak.lock()) self->reachedEnd();
    });
}

void AudioPlayer::reachedEnd() {
    _endTimer = 0;
    if (!_playing) return;
    // The state is settled before the delegate is told, so the delegate may call play() again and
    // start from the beginning.
    _playing = false;
    _position = 0;
    stopSound();
    auto keep = shared_from_this();  // the delegate may drop its last reference
    if (auto delegate = _delegate.lock()) delegate->audioPlayerDidFinishPlaying(*this, !_undecodable);
}

void AudioPlayer::interruption(bool began) {
    auto keep = shared_from_this();
    if (began) {
        if (!_playing) return;
        pause();
        // Marks that the interruption did the pausing; a player that was already paused hears of
        // neither its beginning nor its end.
        _interrupted = true;
        if (auto delegate = _delegate.lock()) delegate->audioPlayerBeginInterruption(*this);
    } else {
        if (!_interrupted) return;
        _interrupted = false;
        // Playback is not resumed here: the delegate gets the flag and may call play().
        if (auto delegate = _delegate.lock())
            delegate->audioPlayerEndInterruption(*this, AVAudioSessionInterruptionFlags_ShouldResume);
    }
}

}  // namespace platform
