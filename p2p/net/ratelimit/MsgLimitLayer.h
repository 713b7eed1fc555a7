#pragma once

// The rate-limit queues: block requests this engine wants to send (download queue) and block requests it
// must serve (upload queue) while a speed limit holds them back. Each queue is bounded by the limit in
// force, so that only a few seconds of traffic wait; the message pool's pacing thread takes the first
// item whose task is not held back by its own limit.

#include <cstdint>
#include <functional>
#include <list>

#include "p2p/core/EngineLock.h"
#include "p2p/net/dispatch/DataPool.h"

// One queued request.
struct _HASHDATA {
    uint8_t hash[20] = {0};
    _DATA data;         // owned by the item until it is taken
    int32_t value = 0;  // the caller's, handed back with the item
    uint32_t time = 0;  // tick of queueing
};

// What the queues read from the rest of the engine. The message pool installs these; unset, the queues
// are not bounded and no task is held back.
struct MsgLimitHooks {
    std::function<int()> speedLimitLevel;     // level -2 (acceleration range in flight) lifts the bounds
    std::function<uint32_t()> uploadLimit;    // KB/s
    std::function<uint32_t()> downloadLimit;  // KB/s
    std::function<int(const uint8_t hash[20])> isTaskUploadWait;
    std::function<int(const uint8_t hash[20])> isTaskDownloadWait;
};

class CMsgLimitLayer {
public:
    static constexpr int kUnboundedLevel = -2;

    static CMsgLimitLayer* Instance();
    static void FreeInstance();

    CMsgLimitLayer() = default;
    // Frees the data of every queued message.
    virtual ~CMsgLimitLayer();
    CMsgLimitLayer(const CMsgLimitLayer&) = delete;
    CMsgLimitLayer& operator=(const CMsgLimitLayer&) = delete;

    // 0 and the first item whose task is not held back (removed; its data is the caller's now), or -1.
    virtual int GetUploadMsg(_HASHDATA* out);
    virtual int GetDownloadMsg(_HASHDATA* out);
    // 1 when queued (the queue owns the message's data), 0 when refused (the caller keeps it). bound 1
    // applies the upload bound: ceil(3 x limit / 16) items, three seconds of 16 KiB blocks.
    virtual int AddUploadMsg(const uint8_t hash[20], const _DATA& message, int32_t value, int bound,
                             int front);
    // The download bound is ceil(limit / 4) items.
    virtual int AddDownloadMsg(const uint8_t hash[20], const _DATA& message, int32_t value, int front);

    void SetHooks(MsgLimitHooks hooks);
    size_t UploadCount();
    size_t DownloadCount();

private:
    int level();
    static int take(std::list<_HASHDATA>& queue, CEngineLock& lock,
                    const std::function<int(const uint8_t*)>& isWaiting, _HASHDATA* out);
    static void add(std::list<_HASHDATA>& queue, CEngineLock& lock, const uint8_t hash[20],
                    const _DATA& message, int32_t value, int front);

    CEngineLock m_uploadLock;
    CEngineLock m_downloadLock;
    std::list<_HASHDATA> m_download;
    std::list<_HASHDATA> m_upload;
    CEngineLock m_hooksLock;
    MsgLimitHooks m_hooks;
};
