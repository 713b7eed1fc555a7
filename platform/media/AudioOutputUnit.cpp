/*
 * Plays PCM by pulling it: the thread of a running unit waits on its run loop until the Clock has
 * passed the end of a slice, asks the render callback for that slice and writes it to the sink. A
 * format must be set before initialize(), which must come before start(); stop() joins the thread
 * before it closes the sink. _mutex guards the settings, which pull() copies so that the callback
 * runs without the lock. New units take their sink from process-wide defaults.
 */
#include "platform/media/AudioOutputUnit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/Log.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

std::atomic<bool>& outputAvailable() {
    static std::atomic<bool> available{true};
    static bool hooked = [] {
        Singletons::addResetHook([] { available = true; });
        return true;
    }();
    (void)hooked;
    return available;
}

// One mutex guards both fields. It is not recursive, so nothing that takes it again may be called
// while it is held.
struct DefaultSink {
    std::mutex mutex;
    std::shared_ptr<AudioSink> sink;
    std::function<std::shared_ptr<AudioSink>()> factory;
};

DefaultSink& defaultSinkSlot() {
    static DefaultSink slot;
    static bool hooked = [] {
        Singletons::addResetHook([] {
            std::lock_guard l(slot.mutex);
            slot.sink.reset();
            slot.factory = nullptr;
        });
        return true;
    }();
    (void)hooked;
    return slot;
}

// Writes the low bytes of the value, least significant first, as RIFF wants: 0x0102 in 2 bytes
// becomes 02 01.
void putLE(std::FILE* f, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

}  // namespace

// ---- WAV sink ----

WAVFileSink::~WAVFileSink() { close(); }

bool WAVFileSink::open(const AudioStreamBasicDescription& format) {
    // Finishes a recording that is still open; "wb" then empties the file, so it holds just the
    // sound since the last open.
    close();
    _file = std::fopen(_path.c_str(), "wb");
    if (!_file) return false;
    _dataBytes = 0;
    bool isFloat = (format.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    std::fwrite("RIFF", 1, 4, _file);
    putLE(_file, 0, 4);  // fixed up on close
    std::fwrite("WAVEfmt ", 1, 8, _file);
    putLE(_file, 16, 4);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    putLE(_file, isFloat ? 3 : 1, 2);
    putLE(_file, format.mChannelsPerFrame, 2);
    putLE(_file, static_cast<std::uint32_t>(std::lround(format.mSampleRate)), 4);
    // The byte rate: 44100 Hz with 4 bytes per frame gives 176400.
    putLE(_file, static_cast<std::uint32_t>(std::lround(format.mSampleRate)) * format.mBytesPerFrame, 4);
    putLE(_file, format.mBytesPerFrame, 2);
    putLE(_file, format.mBitsPerChannel, 2);
    std::fwrite("data", 1, 4, _file);
    putLE(_file, 0, 4);
    return true;
}

void WAVFileSink::write(const void* bytes, std::size_t length) {
    if (!_file) return;
    _dataBytes += std::fwrite(bytes, 1, length, _file);
}

void WAVFileSink::close() {
    if (!_file) return;
    // WAV sizes are 32-bit; a longer recording keeps its data but caps the header's sizes.
    std::uint32_t data = _dataBytes > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<std::uint32_t>(_dataBytes);
    // The two sizes left at 0 by open() sit at offsets 4 and 40 of the 44-byte header.
    std::fseek(_file, 4, SEEK_SET);
    putLE(_file, data + 36, 4);
    std::fseek(_file, 40, SEEK_SET);
    putLE(_file, data, 4);
    std::fclose(_file);
    _file = nullptr;
}

// ---- the unit ----

struct AudioOutputUnit::LoopHandle {
    // Guards the loop pointer, which pullLoop() sets when it starts and clears before it returns,
    // so stop() cannot wake a run loop whose thread has left.
    std::mutex mutex;
    RunLoop* loop = nullptr;
    // The time the slice being pulled is paced for (its end); 0 before the first pull.
    std::atomic<double> pullDue{0};
};

std::unique_ptr<AudioOutputUnit> AudioOutputUnit::create() {
    if (!outputAvailable()) return nullptr;
    std::unique_ptr<AudioOutputUnit> unit(new AudioOutputUnit());
    // The factory is copied under the lock but called after it, because defaultSink() and the
    // setters take the same mutex. A factory that returns null leaves the unit without a sink; the
    // default is not tried then.
    std::function<std::shared_ptr<AudioSink>()> factory;
    {
        DefaultSink& slot = defaultSinkSlot();
        std::lock_guard l(slot.mutex);
        factory = slot.factory;
    }
    unit->_sink = factory ? factory() : defaultSink();
    return unit;
}

void AudioOutputUnit::setDefaultSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory) {
    DefaultSink& slot = defaultSinkSlot();
    std::lock_guard l(slot.mutex);
    slot.factory = std::move(factory);
}

double AudioOutputUnit::outputLatency() const {
    std::lock_guard l(_mutex);
    if (!_sink) return 0;
    if (_sink->hasDeviceBuffer() || !_loop || !_running) return _sink->latency();
    // A late pull of a sink without a buffer: the slice still stands for the time it was due at, which is
    // now past. Reporting now instead would make the sound seem ahead after a late pull and the next one
    // on time, and the player would fill that slice with silence.
    const double due = _loop->pullDue.load();
    // The result is zero or negative: a slice due at 2.0 and pulled at 2.3 gives -0.3.
    return due > 0 ? std::min(0.0, due - Clock::now()) : 0;
}

void AudioOutputUnit::setDefaultSink(std::shared_ptr<AudioSink> sink) {
    DefaultSink& slot = defaultSinkSlot();
    std::lock_guard l(slot.mutex);
    slot.sink = std::move(sink);
}

std::shared_ptr<AudioSink> AudioOutputUnit::defaultSink() {
    DefaultSink& slot = defaultSinkSlot();
    std::lock_guard l(slot.mutex);
    return slot.sink;
}

void AudioOutputUnit::setOutputAvailable(bool available) { outputAvailable() = available; }

AudioOutputUnit::~AudioOutputUnit() {
    stop();
    uninitialize();
}

std::int32_t AudioOutputUnit::setEnableIO(AudioUnitScope scope, std::uint32_t element, bool enabled) {
    // Element 1 is the input bus, element 0 the output bus; only output exists here.
    if (scope == kAudioUnitScope_Input && element == 1)
        return enabled ? kAudioUnitErr_InvalidProperty : kAudioNoErr;
    if (scope == kAudioUnitScope_Output && element == 0) {
        std::lock_guard l(_mutex);
        _outputEnabled = enabled;
        return kAudioNoErr;
    }
    return kAudioUnitErr_InvalidElement;
}

// The sizes must agree with each other: 16-bit stereo needs 16 / 8 * 2 = 4 bytes per frame and the
// same per packet. The rate test is a negated range, so NaN fails it too. A refused format leaves
// the earlier one in place.
std::int32_t AudioOutputUnit::setStreamFormat(const AudioStreamBasicDescription& f) {
    bool isFloat = (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    bool validBits = isFloat ? (f.mBitsPerChannel == 32 || f.mBitsPerChannel == 64)
                             : (f.mBitsPerChannel == 8 || f.mBitsPerChannel == 16 || f.mBitsPerChannel == 32);
    if (f.mFormatID != kAudioFormatLinearPCM || !validBits || f.mChannelsPerFrame < 1 ||
        f.mChannelsPerFrame > 8 || !(f.mSampleRate >= 1 && f.mSampleRate <= 384000) ||
        f.mFramesPerPacket != 1 || f.mBytesPerFrame != f.mBitsPerChannel / 8 * f.mChannelsPerFrame ||
        f.mBytesPerPacket != f.mBytesPerFrame)
        return kAudioUnitErr_FormatNotSupported;
    std::lock_guard l(_mutex);
    _format = f;
    _formatSet = true;
    return kAudioNoErr;
}

AudioStreamBasicDescription AudioOutputUnit::streamFormat() const {
    std::lock_guard l(_mutex);
    return _format;
}

std::int32_t AudioOutputUnit::setRenderCallback(AudioRenderCallback callback, void* refCon) {
    std::lock_guard l(_mutex);
    _callback = callback;
    _refCon = refCon;
    return kAudioNoErr;
}

// A count of 0 or above 16384 is ignored and the earlier one stays.
void AudioOutputUnit::setMaximumFramesPerSlice(std::uint32_t frames) {
    std::lock_guard l(_mutex);
    if (frames > 0 && frames <= 16384) _slice = frames;
}

void AudioOutputUnit::setSink(std::shared_ptr<AudioSink> sink) {
    std::lock_guard l(_mutex);
    _sink = std::move(sink);
}

std::int32_t AudioOutputUnit::initialize() {
    std::lock_guard l(_mutex);
    if (!_formatSet) return kAudioUnitErr_FormatNotSupported;
    _initialized = true;
    // The sample time goes back to 0 here and not in start(), so it keeps counting across a stop
    // and restart.
    _framesPulled = 0;
    return kAudioNoErr;
}

std::int32_t AudioOutputUnit::uninitialize() {
    // This comes before the lock: stop() takes _mutex itself and joins a thread that needs it.
    stop();
    std::lock_guard l(_mutex);
    _initialized = false;
    return kAudioNoErr;
}

std::int32_t AudioOutputUnit::start() {
    {
        std::lock_guard l(_mutex);
        if (!_initialized) return kAudioUnitErr_Uninitialized;
        if (_running) return kAudioNoErr;
        _buffer.assign(static_cast<std::size_t>(_slice) * _format.mBytesPerFrame, 0);
        // Opened before the thread exists, so the first write comes after it. A failure is just
        // logged: the callback is still pulled at the same pace.
        if (_sink && !_sink->open(_format)) log::warn("audio output: the sink cannot be opened");
        _loop = std::make_shared<LoopHandle>();
        _running = true;
    }
    // The pacing starts now, on the caller's clock reading, not whenever the thread gets going.
    double startClock = Clock::now();
    _thread = std::thread([this, startClock] { pullLoop(startClock); });
    return kAudioNoErr;
}

// Must not be called from the render callback, where it would have the thread join itself.
std::int32_t AudioOutputUnit::stop() {
    if (!_running.exchange(false)) return kAudioNoErr;
    {
        // With no loop registered yet there is nothing to wake: pullLoop() checks _running before
        // it waits.
        std::lock_guard l(_loop->mutex);
        if (_loop->loop) _loop->loop->wake();
    }
    // Joined without _mutex, which the thread may still need to finish its pull. The sink is
    // closed afterwards, so this thread's writes are over by then.
    if (_thread.joinable()) _thread.join();
    std::lock_guard l(_mutex);
    if (_sink) _sink->close();
    return kAudioNoErr;
}

void AudioOutputUnit::pull(std::uint32_t frames, double clockTime) {
    // The format may be switched while the unit runs: each pull takes the current one.
    AudioStreamBasicDescription format;
    AudioRenderCallback callback;
    void* refCon;
    bool enabled;
    std::shared_ptr<AudioSink> sink;
    {
        std::lock_guard l(_mutex);
        format = _format;
        callback = _callback;
        refCon = _refCon;
        enabled = _outputEnabled;
        sink = _sink;
    }
    std::size_t bytes = static_cast<std::size_t>(frames) * format.mBytesPerFrame;
    if (_buffer.size() < bytes) _buffer.resize(bytes);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = format.mChannelsPerFrame;
    list.mBuffers[0].mDataByteSize = static_cast<std::uint32_t>(bytes);
    list.mBuffers[0].mData = _buffer.data();
    // Silence is the default: the sink gets it when there is no callback, when output is disabled
    // or when the callback leaves the buffer alone.
    std::memset(_buffer.data(), 0, bytes);
    AudioTimeStamp stamp;
    stamp.mSampleTime = static_cast<double>(_framesPulled.load());
    stamp.mHostTime = static_cast<std::uint64_t>(clockTime * 1e9);
    stamp.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    std::uint32_t flags = 0;
    // Called without _mutex, so the callback may ask the unit for its latency or format. Its
    // result is not used.
    if (callback && enabled) callback(refCon, &flags, &stamp, 0, frames, &list);
    if (sink) sink->write(_buffer.data(), bytes);
    _framesPulled += frames;
    ++_renders;
}

void AudioOutputUnit::pullLoop(double start) {
    Thread::setCurrentName("audio output");
    RunLoop& loop = RunLoop::current();
    {
        std::lock_guard l(_loop->mutex);
        _loop->loop = &loop;
    }
    double rate = 0;
    std::uint32_t slice = 0;
    // Frames pulled before a restart are taken off, or due() would count them as time still to
    // wait.
    std::uint64_t base = _framesPulled.load();
    // Each pull happens once the Clock has passed the end of the slice it covers, so the frames pulled
    // never run ahead of the time elapsed. A new rate paces from the end of the sound pulled so far.
    auto due = [&] { return start + static_cast<double>(_framesPulled.load() - base + slice) / rate; };
    std::function<void()> tick;
    tick = [&] {
        if (!_running) return;
        double now = Clock::now();
        {
            std::lock_guard l(_mutex);
            // After two slices of 800 frames at 8000 Hz, start moves on by 0.2 s and the new rate
            // or slice counts from there.
            if (rate != 0 && (_format.mSampleRate != rate || _slice != slice)) {
                // Continue from where the sound pulled so far ends.
                start += static_cast<double>(_framesPulled.load() - base) / rate;
                base = _framesPulled.load();
            }
            rate = _format.mSampleRate;
            slice = _slice;
        }
        // Catches up after a late wake: with slices due at 0.1, 0.2 and 0.3, a tick at 0.25 pulls
        // the first two and is posted again for 0.3.
        while (_running && due() <= now) {
            // Stored before the pull, because the callback may read it through outputLatency().
            _loop->pullDue = due();
            pull(slice, now);
        }
        if (_running) loop.postAt(due(), tick);
    };
    loop.post(tick);
    while (_running) loop.runUntil([this] { return !_running; }, 3600);
    // Posted copies of tick refer to this function's locals, so none may be left queued when it
    // returns.
    loop.clear();
    std::lock_guard l(_loop->mutex);
    _loop->loop = nullptr;
}

}  // namespace platform
