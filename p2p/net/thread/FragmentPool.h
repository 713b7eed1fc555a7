#pragma once

// The link event queue: a first-in first-out queue of link events under its own lock, with an event
// that is signalled on every push. Two process-wide instances exist: the socket queue and the reliable
// UDP queue.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/net/thread/Fragment.h"

class CFragmentPool {
public:
    CFragmentPool();
    ~CFragmentPool();
    CFragmentPool(const CFragmentPool&) = delete;
    CFragmentPool& operator=(const CFragmentPool&) = delete;

    // The socket queue and the reliable UDP queue, each made on first use.
    static CFragmentPool* Instance();
    static CFragmentPool* TudpInstance();
    // Deletes both queues.
    static void FreeInstances();

    int Start();
    // Drops everything queued.
    int Stop();
    void Clear();
    // Appends an event with a copy of the data, then signals.
    int Push(uint32_t ip, uint16_t port, int32_t id, uint8_t event, const char* data, int32_t length);
    // Pops the oldest event into out, copying its data into out->data. Returns 1 when one was delivered.
    // 0 with *capacity unchanged: the queue is empty. 0 with *capacity raised: the oldest event needs a
    // buffer of *capacity bytes; it stays queued, so the consumer can retry with a larger buffer or drop
    // it with Discard.
    int Pop(fragment* out, int32_t* capacity);
    // Drops the oldest event; 1 when there was one.
    int Discard();
    // The event that Push signals, for consumers that wait on it themselves.
    int GetEvent(pthread_cond_t** cond, pthread_mutex_t** mutex);
    // Waits until an event is queued, stop() holds or the time has passed; 1 when one is queued. Unlike a bare
    // wait on the condition it cannot miss a push that happens just before the wait; a stop must be signalled
    // on the event (under its mutex) to end the wait early.
    int Wait(uint32_t milliseconds, const std::function<bool()>& stop = nullptr);
    size_t Size();

private:
    struct Item {
        uint32_t ip;
        uint16_t port;
        int32_t id;
        uint8_t event;
        std::vector<char> data;
    };

    // Data buffers of delivered events, kept for the next pushes: a fresh buffer for every received chunk
    // costs page faults that weigh more than the copy itself.
    static constexpr size_t kSpareBuffers = 64;

    CEngineLock m_lock;
    std::deque<Item> m_items;
    std::vector<std::vector<char>> m_spare;
    pthread_cond_t m_cond;
    pthread_mutex_t m_mutex;
};
