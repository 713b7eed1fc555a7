/*
 * Holds messages in two lists, one per direction, until they are fetched. Adding compares the
 * list's length with a bound worked out from the limit the hooks report at that moment; fetching
 * walks from the front and passes over tasks that have to wait. Each list has its own lock, and
 * m_hooksLock is released before a list's lock is taken.
 */
#include "p2p/net/ratelimit/MsgLimitLayer.h"

#include <cstring>
#include <mutex>

#include "p2p/core/VexoEvent.h"

namespace {
std::mutex g_instanceLock;
CMsgLimitLayer* g_instance = nullptr;
}  // namespace

// Created on first use. After FreeInstance the next call makes a new layer with empty queues and
// no hooks, so a pointer fetched earlier must not be used across FreeInstance.
CMsgLimitLayer* CMsgLimitLayer::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CMsgLimitLayer();
    return g_instance;
}

void CMsgLimitLayer::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

// Takes no locks, so no other thread may still be using the layer.
CMsgLimitLayer::~CMsgLimitLayer() {
    for (_HASHDATA& item : m_download) FreeData(&item.data);
    for (_HASHDATA& item : m_upload) FreeData(&item.data);
}

void CMsgLimitLayer::SetHooks(MsgLimitHooks hooks) {
    CEngineAutoLock guard(&m_hooksLock);
    m_hooks = std::move(hooks);
}

// Without the hook the answer is kUnboundedLevel, which makes both add methods skip their bound.
int CMsgLimitLayer::level() {
    CEngineAutoLock guard(&m_hooksLock);
    return m_hooks.speedLimitLevel ? m_hooks.speedLimitLevel() : kUnboundedLevel;
}

// The item is filled before the lock is taken, so the lock covers only the insertion.
void CMsgLimitLayer::add(std::list<_HASHDATA>& queue, CEngineLock& lock, const uint8_t hash[20],
                         const _DATA& message, int32_t value, int front) {
    _HASHDATA item;
    memcpy(item.hash, hash, 20);
    item.data = message;
    item.value = value;
    item.time = VexoGetTickCount();
    {
        CEngineAutoLock guard(&lock);
        if (front == 1) {
            queue.push_front(item);
        } else {
            queue.push_back(item);
        }
    }
}

int CMsgLimitLayer::AddUploadMsg(const uint8_t hash[20], const _DATA& message, int32_t value, int bound,
                                 int front) {
    if (!hash) return 0;
    if (bound == 1 && level() != kUnboundedLevel) {
        uint64_t limit = 0;
        {
            CEngineAutoLock guard(&m_hooksLock);
            limit = m_hooks.uploadLimit ? m_hooks.uploadLimit() : 0;
        }
        // Rounds up: limit 100 gives 315 / 16 = 19. Limit 0 gives 0, and an empty queue then still
        // accepts one message. The 64-bit type keeps 3 * limit from overflowing.
        uint64_t most = (3 * limit + 15) / 16;
        if (UploadCount() > most) return 0;
    }
    add(m_upload, m_uploadLock, hash, message, value, front);
    return 1;
}

int CMsgLimitLayer::AddDownloadMsg(const uint8_t hash[20], const _DATA& message, int32_t value, int front) {
    if (!hash) return 0;
    if (level() != kUnboundedLevel) {
        uint64_t limit = 0;
        {
            CEngineAutoLock guard(&m_hooksLock);
            limit = m_hooks.downloadLimit ? m_hooks.downloadLimit() : 0;
        }
        // Also rounded up: limit 100 gives 25, limit 101 gives 26.
        uint64_t most = (limit + 3) / 4;
        if (DownloadCount() > most) return 0;
    }
    add(m_download, m_downloadLock, hash, message, value, front);
    return 1;
}

// A passed-over item keeps its place, so the messages of one task stay in order. The hook is asked
// while the queue's lock is held, once for each item looked at.
int CMsgLimitLayer::take(std::list<_HASHDATA>& queue, CEngineLock& lock,
                         const std::function<int(const uint8_t*)>& isWaiting, _HASHDATA* out) {
    if (!out) return -1;
    CEngineAutoLock guard(&lock);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (isWaiting && isWaiting(it->hash) == 1) continue;
        *out = *it;
        queue.erase(it);
        return 0;
    }
    return -1;
}

int CMsgLimitLayer::GetUploadMsg(_HASHDATA* out) {
    // Works on a copy of the hook, so m_hooksLock is not held during the walk over the queue and
    // SetHooks need not wait for it.
    std::function<int(const uint8_t*)> waiting;
    {
        CEngineAutoLock guard(&m_hooksLock);
        waiting = m_hooks.isTaskUploadWait;
    }
    return take(m_upload, m_uploadLock, waiting, out);
}

int CMsgLimitLayer::GetDownloadMsg(_HASHDATA* out) {
    std::function<int(const uint8_t*)> waiting;
    {
        CEngineAutoLock guard(&m_hooksLock);
        waiting = m_hooks.isTaskDownloadWait;
    }
    return take(m_download, m_downloadLock, waiting, out);
}

size_t CMsgLimitLayer::UploadCount() {
    CEngineAutoLock guard(&m_uploadLock);
    return m_upload.size();
}

size_t CMsgLimitLayer::DownloadCount() {
    CEngineAutoLock guard(&m_downloadLock);
    return m_download.size();
}
