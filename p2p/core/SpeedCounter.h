#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "p2p/core/PeerKey.h"

// Where expired transfer samples are taken back (the task manager).
class ITransferSink {
public:
    virtual ~ITransferSink() = default;
    virtual void AddDownloaded(const uint8_t hash[20], const PeerKey& key, int32_t bytes) = 0;
    virtual void AddUploaded(const uint8_t hash[20], const PeerKey& key, int32_t bytes) = 0;
};

// Keeps every transfer sample for ten seconds; when a sample is older than 9999 ms it hands the negated
// amount back to the sink, so the tasks' and peers' window sums cover the last ten seconds.
class CSpeedCounter {
public:
    static CSpeedCounter* Instance();
    static void FreeInstance();

    void SetSink(ITransferSink* sink);
    void AddDownloadSample(const uint8_t hash[20], const PeerKey& key, int32_t bytes);
    void AddUploadSample(const uint8_t hash[20], const PeerKey& key, int32_t bytes);
    // Expires the samples older than 9999 ms by the engine tick; answers how many expired.
    int CheckExpired();
    size_t PendingSamples();
    // Bytes per second of a window sum (0 below ten bytes).
    static uint32_t PerSecond(int32_t windowSum) {
        return windowSum < 10 ? 0 : static_cast<uint32_t>(windowSum / 10);
    }

private:
    struct Sample {
        uint8_t hash[20];
        PeerKey key;
        int32_t bytes;
        uint32_t time;
        bool upload;
    };
    void add(const uint8_t hash[20], const PeerKey& key, int32_t bytes, bool upload);

    std::mutex m_lock;
    std::deque<Sample> m_samples;
    ITransferSink* m_sink = nullptr;
};
