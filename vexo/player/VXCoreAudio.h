#pragma once
// Plays the player core's decoded sound: an audio output unit described with the core's PCM format whose
// render callback asks the core to fill each buffer in place.
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/media/AudioOutputUnit.h"

namespace vexo {

class VXCoreAudio {
public:
    VXCoreAudio();
    ~VXCoreAudio();
    VXCoreAudio(const VXCoreAudio&) = delete;
    VXCoreAudio& operator=(const VXCoreAudio&) = delete;

    // The stream description for a sample rate, a channel count and the media library's packed
    // sample-format code (0 unsigned 8-bit, 1 signed 16-bit, 2 signed 32-bit, 3 float, 4 double; any
    // other code is described as signed 16-bit).
    static platform::AudioStreamBasicDescription streamDescription(double sampleRate, int32_t channels,
                                                                   int32_t sampleFormat);
    // The description of the loaded media, from the core's parameters.
    static platform::AudioStreamBasicDescription currentStreamDescription();

    // Creates and configures the unit; 0 without a unit when there is no output component.
    int32_t createAudioUnit();
    // Creates and starts the unit once; false when there is no output.
    bool start();
    // Stops and disposes of the unit; always true.
    bool stop();
    // Sets the format of the newly selected track on the running unit; the low byte of the status.
    bool switchAudioUnit();

    // The unit while it exists (tests read what it pulled).
    platform::AudioOutputUnit* audioUnit() const { return m_audioInstance.get(); }

    static int32_t render(void* context, uint32_t* flags, const platform::AudioTimeStamp* stamp, uint32_t bus,
                          uint32_t frames, platform::AudioBufferList* data);

private:
    bool m_bStart = false;
    std::unique_ptr<platform::AudioOutputUnit> m_audioInstance;
    std::mutex lock;
    uint64_t m_activeObserver = 0;
    uint64_t m_resignObserver = 0;
};

}  // namespace vexo
