#pragma once

// The ten-second speed window. Whoever adds bytes to a window count also records a sample whose action
// takes the bytes out again; when the sample is ten seconds old the counter runs the action, so every
// window count holds the bytes of the last ten seconds and a speed is the count divided by 10. Samples
// lie in time order, so expiring removes from the front only.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "p2p/core/PeerKey.h"

struct SPEEDATA;
// Undoes what the recorder added for the sample; runs exactly once per sample.
using SpeedAction = void (*)(const SPEEDATA& sample);

struct SPEEDATA {
    uint8_t hash[20] = {0};  // all zero when none was given
    uint32_t ip = 0;         // the link key, all zero when none was given
    uint16_t port = 0;
    uint16_t zero = 0;
    int32_t id = 0;
    int32_t value = 0;  // a byte count
    uint32_t time = 0;  // tick of recording
    SpeedAction action = nullptr;
    // The object whose count the action takes the bytes from, for counts that belong to an object of
    // their own (the HTTP agent's records, the local media server's sent bytes); null for the
    // process-wide counts of the message pool, the tasks and the peers.
    void* context = nullptr;

    PeerKey Key() const { return PeerKey{ip, port, static_cast<uint32_t>(id)}; }
};

class CSpeedCounter {
public:
    static constexpr uint32_t kWindowMs = 10000;

    static CSpeedCounter* Instance();
    static void FreeInstance();

    // Records a sample stamped now (hash and key may be null), then expires old ones.
    void AddSample(const uint8_t* hash, const PeerKey* key, int32_t value, SpeedAction action,
                   void* context = nullptr);
    // Runs the actions of every sample at least 10000 ms old (after letting go of the lock) and removes
    // them; answers how many.
    int Expire();
    // Settles at once every sample of the task (and link) recorded with that action and context, running
    // the actions under the lock.
    int RemoveByHash(const uint8_t hash[20], SpeedAction action, void* context = nullptr);
    int RemoveByKey(const uint8_t hash[20], const PeerKey& key, SpeedAction action, void* context = nullptr);
    // Drops every sample of an object that is going away, without running their actions (its counts go
    // with it), and waits until no expiry is still running an action on it. After this no action reaches
    // the object. Call it holding none of the locks its actions take.
    void DropContext(const void* context);
    // DropContext on the process-wide counter, when there is one.
    static void ForgetContext(const void* context);
    size_t Count();

    // Bytes per second of a window count (0 below ten bytes).
    static uint32_t PerSecond(int32_t windowSum) {
        return windowSum < 10 ? 0 : static_cast<uint32_t>(windowSum / 10);
    }

private:
    int removeWhere(const std::function<bool(const SPEEDATA&)>& match);

    std::mutex m_lock;
    std::deque<SPEEDATA> m_samples;
    // Contexts of the expired samples whose actions run now, outside the lock; one entry per sample.
    std::vector<const void*> m_running;
    std::condition_variable m_ran;
};
