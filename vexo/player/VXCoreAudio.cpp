/*
 * Feeds the player core's decoded PCM to a platform output unit. Starting builds the unit from the
 * core's current rate, channel count and sample format; from then on the unit pulls sound through
 * the render callback, which has the core write straight into the unit's buffer. Start and stop
 * share one mutex that the callback does not take, so stopping can wait for the output's thread
 * while holding it. A change of track gives the existing unit a new format instead of building
 * another.
 */
#include "vexo/player/VXCoreAudio.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "playercore/VexoPlayerAPI.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {
namespace {

constexpr uint32_t kSignedPacked =
    platform::kAudioFormatFlagIsSignedInteger | platform::kAudioFormatFlagIsPacked;
constexpr uint32_t kFloatPacked = platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked;

}  // namespace

VXCoreAudio::VXCoreAudio() {
    auto center = platform::NotificationCenter::defaultCenter();
    // Both observers only log the notification's name and capture nothing of this object; their
    // ids are kept so that the destructor can remove them.
    m_activeObserver = center->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [](const platform::Notification& note) { VXLOG(0x200000, "notification:%s\n", note.name.c_str()); });
    m_resignObserver = center->addObserver(
        platform::ApplicationWillResignActiveNotification, nullptr,
        [](const platform::Notification& note) { VXLOG(0x200000, "notification:%s\n", note.name.c_str()); });
}

VXCoreAudio::~VXCoreAudio() {
    auto center = platform::NotificationCenter::defaultCenter();
    center->removeObserver(m_activeObserver);
    center->removeObserver(m_resignObserver);
    stop();
}

platform::AudioStreamBasicDescription VXCoreAudio::streamDescription(double sampleRate, int32_t channels,
                                                                     int32_t sampleFormat) {
    platform::AudioStreamBasicDescription format;
    format.mFormatID = platform::kAudioFormatLinearPCM;
    // Signed 16-bit is the preset that the default case leaves standing; codes 1 and 2 keep these
    // flags and set only the width.
    format.mFormatFlags = kSignedPacked;
    format.mBitsPerChannel = 16;
    format.mSampleRate = sampleRate;
    format.mChannelsPerFrame = static_cast<uint32_t>(channels);
    switch (sampleFormat) {
        case 0:
            // The media library's 8-bit samples are unsigned (as 8-bit WAV is): described as signed they
            // would play distorted.
            format.mBitsPerChannel = 8;
            format.mFormatFlags = platform::kAudioFormatFlagIsPacked;
            break;
        case 1:
            format.mBitsPerChannel = 16;
            break;
        case 2:
            format.mBitsPerChannel = 32;
            break;
        case 3:
            format.mBitsPerChannel = 32;
            format.mFormatFlags = kFloatPacked;
            break;
        case 4:
            format.mBitsPerChannel = 64;
            format.mFormatFlags = kFloatPacked;
            break;
        default:
            break;
    }
    format.mFramesPerPacket = 1;
    // Samples are interleaved, so a frame holds one per channel: 16-bit stereo gives 16 * 2 / 8 =
    // 4 bytes, float stereo 32 * 2 / 8 = 8. Uncompressed PCM has one frame per packet, hence the
    // equal packet size.
    format.mBytesPerFrame = format.mBitsPerChannel * format.mChannelsPerFrame / 8;
    format.mBytesPerPacket = format.mBytesPerFrame;
    return format;
}

platform::AudioStreamBasicDescription VXCoreAudio::currentStreamDescription() {
    double rate = 0;
    int32_t channels = 0;
    int32_t sampleFormat = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_RATE, &rate);
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_CHANNELS, &channels);
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_FORMAT, &sampleFormat);
    return streamDescription(rate, channels, sampleFormat);
}

int32_t VXCoreAudio::createAudioUnit() {
    const platform::AudioStreamBasicDescription format = currentStreamDescription();
    m_audioInstance = platform::AudioOutputUnit::create();
    if (!m_audioInstance) return 0;
    // Element 1 is the input side and element 0 the output side: recording is switched off and
    // playing on.
    m_audioInstance->setEnableIO(platform::kAudioUnitScope_Input, 1, false);
    m_audioInstance->setEnableIO(platform::kAudioUnitScope_Output, 0, true);
    m_audioInstance->setStreamFormat(format);
    // The unit keeps a raw pointer to this object, so the unit must be stopped before the object
    // goes; the destructor does that through stop.
    return m_audioInstance->setRenderCallback(&VXCoreAudio::render, this);
}

bool VXCoreAudio::start() {
    std::lock_guard<std::mutex> guard(lock);
    if (m_bStart) return true;
    m_bStart = true;
    // Runs with the mutex held, so createAudioUnit must not lock it again.
    createAudioUnit();
    if (!m_audioInstance) return false;
    m_audioInstance->initialize();
    m_audioInstance->start();
    return true;
}

bool VXCoreAudio::stop() {
    std::lock_guard<std::mutex> guard(lock);
    if (!m_bStart) return true;
    if (m_audioInstance) {
        // The unit is stopped before it is freed because render reads m_audioInstance without the
        // mutex.
        m_audioInstance->stop();
        m_audioInstance->uninitialize();
        m_audioInstance.reset();
    }
    m_bStart = false;
    return true;
}

bool VXCoreAudio::switchAudioUnit() {
    if (!m_audioInstance) return false;
    const int32_t status = m_audioInstance->setStreamFormat(currentStreamDescription());
    return (status & 0xFF) != 0;
}

int32_t VXCoreAudio::render(void* refCon, uint32_t*, const platform::AudioTimeStamp*, uint32_t, uint32_t,
                            platform::AudioBufferList* data) {
    // The core hands sound out as far ahead as the output takes to play it, so sound and pictures meet.
    auto* self = static_cast<VXCoreAudio*>(refCon);
    if (self && self->m_audioInstance) {
        // Seconds become whole milliseconds, rounded to the nearest: 0.0232 gives 23.
        const auto latencyMs = static_cast<int32_t>(std::lround(self->m_audioInstance->outputLatency() * 1000.0));
        VexoPlayerAudioService(AUDIO_SERVICE_OUTPUT_LATENCY, latencyMs, 0, 0, nullptr);
    }
    platform::AudioBuffer& buffer = data->mBuffers[0];
    int32_t size = static_cast<int32_t>(buffer.mDataByteSize);
    // The core gets the buffer's address as an integer and its capacity in bytes through size.
    // What size holds afterwards is not copied back, so mDataByteSize stays as the unit set it.
    VexoPlayerAudioService(AUDIO_SERVICE_FILL_BUFFER, 0, 0, reinterpret_cast<intptr_t>(buffer.mData), &size);
    return 0;
}

}  // namespace vexo
