/*
 * Pulls PCM from a callback in fixed-size blocks, passes each to an optional sink and counts its
 * frames; a separate helper saves PCM as a WAV file. Open must come before Start, whose thread
 * loops over PullOnce until Stop clears the running flag. One lock covers the callback, the sink
 * and the buffer, so neither can be replaced in the middle of a pull.
 */
#include "playercore/Core/AudioOutput.h"

#include <chrono>
#include <cstdio>

namespace ios_vexo_player {

CPullAudioOutput::CPullAudioOutput(int framesPerPull, PaceClock pace, long long leadMs)
    : m_framesPerPull(framesPerPull > 0 ? framesPerPull : 1024), m_pace(std::move(pace)), m_leadMs(leadMs) {}

CPullAudioOutput::~CPullAudioOutput() { Stop(); }

int CPullAudioOutput::BytesPerPull() const {
    return m_framesPerPull * m_format.channels * (m_format.bitsPerSample / 8);
}

int CPullAudioOutput::Open(const AudioOutputFormat& format, PullCallback pull) {
    if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > 8 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 32) || !pull) {
        return -1;
    }
    // Comes before the lock: the thread takes the same lock in PullOnce, so joining it with the
    // lock held could wait forever.
    Stop();
    std::lock_guard<std::mutex> lock(m_pullLock);
    m_format = format;
    m_pull = std::move(pull);
    m_buffer.assign(static_cast<size_t>(BytesPerPull()), 0);
    m_frames.store(0);
    return 0;
}

void CPullAudioOutput::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(m_pullLock);
    m_sink = std::move(sink);
}

int CPullAudioOutput::Start() {
    // Starting twice keeps the running thread and returns 0; without a callback from Open it
    // returns -1.
    if (!m_pull || m_running.load()) return m_pull ? 0 : -1;
    m_running.store(true);
    m_thread = std::thread([this] { Run(); });
    return 0;
}

int CPullAudioOutput::Stop() {
    m_running.store(false);
    // Waits for a pull in flight, so the thread makes no callback after this.
    if (m_thread.joinable()) m_thread.join();
    return 0;
}

int CPullAudioOutput::PullOnce() {
    std::lock_guard<std::mutex> lock(m_pullLock);
    if (!m_pull || m_buffer.empty()) return -1;
    m_pull(m_buffer.data(), static_cast<int>(m_buffer.size()));
    if (m_sink) m_sink(m_buffer.data(), static_cast<int>(m_buffer.size()));
    m_frames.fetch_add(m_framesPerPull);
    return 0;
}

void CPullAudioOutput::Run() {
    const long long start = m_pace ? m_pace() : 0;
    while (m_running.load()) {
        if (m_pace) {
            const long long pulledMs = m_frames.load() * 1000 / m_format.sampleRate;
            // With 1024 frames at 48000 Hz and a 20 ms lead, one pull counts 21 ms, so the next
            // waits until the clock has moved 1 ms.
            if (pulledMs > m_pace() - start + m_leadMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        PullOnce();
    }
}

bool WriteWavFile(const char* path, const AudioOutputFormat& format, const std::vector<uint8_t>& pcm) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    auto put32 = [&](uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        std::fwrite(b, 1, 4, file);
    };
    auto put16 = [&](uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        std::fwrite(b, 1, 2, file);
    };
    const auto dataSize = static_cast<uint32_t>(pcm.size());
    const auto blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    std::fwrite("RIFF", 1, 4, file);
    // The size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
    // data header make 36.
    put32(36 + dataSize);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(static_cast<uint16_t>(format.channels));
    put32(static_cast<uint32_t>(format.sampleRate));
    put32(static_cast<uint32_t>(format.sampleRate) * blockAlign);
    put16(blockAlign);
    put16(static_cast<uint16_t>(format.bitsPerSample));
    std::fwrite("data", 1, 4, file);
    put32(dataSize);
    const bool written = pcm.empty() || std::fwrite(pcm.data(), 1, pcm.size(), file) == pcm.size();
    // Closing comes first so that it happens even after a failed write, and it flushes buffered
    // bytes, so its failure counts too.
    return std::fclose(file) == 0 && written;
}

}  // namespace ios_vexo_player
