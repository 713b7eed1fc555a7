/*
 * Carries link events from the threads that push them to the consumers that pop them, in the order
 * they were queued. m_lock guards the items and the spare buffers, while a separate condition and
 * mutex wake waiting consumers. Data is copied in by Push and out by Pop, and emptied buffers
 * travel back through m_spare to later pushes.
 */
#include "p2p/net/thread/FragmentPool.h"

#include <cstring>
#include <mutex>

#include "p2p/core/VexoEvent.h"

namespace {
std::mutex g_poolsLock;
CFragmentPool* g_socketPool = nullptr;
CFragmentPool* g_tudpPool = nullptr;
}  // namespace

// The event lives as long as the queue, so a consumer that still waits on it while the network stops
// never waits on a destroyed condition.
CFragmentPool::CFragmentPool() { VexoCreateThreadEvent(&m_cond, &m_mutex); }

CFragmentPool::~CFragmentPool() {
    Clear();
    VexoDestroyThreadEvent(&m_cond, &m_mutex);
}

CFragmentPool* CFragmentPool::Instance() {
    std::lock_guard<std::mutex> guard(g_poolsLock);
    if (!g_socketPool) g_socketPool = new CFragmentPool();
    return g_socketPool;
}

CFragmentPool* CFragmentPool::TudpInstance() {
    std::lock_guard<std::mutex> guard(g_poolsLock);
    if (!g_tudpPool) g_tudpPool = new CFragmentPool();
    return g_tudpPool;
}

// Pointers obtained earlier from either instance method dangle afterwards, and the next call to
// one of them makes a fresh, empty queue.
void CFragmentPool::FreeInstances() {
    std::lock_guard<std::mutex> guard(g_poolsLock);
    delete g_socketPool;
    delete g_tudpPool;
    g_socketPool = nullptr;
    g_tudpPool = nullptr;
}

int CFragmentPool::Start() { return 0; }

int CFragmentPool::Stop() {
    Clear();
    return 0;
}

void CFragmentPool::Clear() {
    CEngineAutoLock guard(&m_lock);
    m_items.clear();
    m_spare.clear();
}

int CFragmentPool::Push(uint32_t ip, uint16_t port, int32_t id, uint8_t event, const char* data, int32_t length) {
    if (length < 0 || (length > 0 && !data)) return -1;
    Item item{ip, port, id, event, {}};
    if (length > 0) {
        {
            // The lock is held only to take a spare; the copy below runs outside it, so a large
            // chunk does not hold up consumers or other pushers.
            CEngineAutoLock guard(&m_lock);
            if (!m_spare.empty()) {
                item.data = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        item.data.assign(data, data + length);  // within the kept capacity when it suffices
    }
    {
        CEngineAutoLock guard(&m_lock);
        m_items.push_back(std::move(item));
    }
    // Signalled after m_lock is released: the condition in Wait takes m_lock while holding
    // m_mutex, so taking the two the other way round here could deadlock.
    VexoSetThreadEvent(&m_cond, &m_mutex);
    return 0;
}

int CFragmentPool::Pop(fragment* out, int32_t* capacity) {
    if (!out || !capacity) return 0;
    CEngineAutoLock guard(&m_lock);
    if (m_items.empty()) return 0;
    Item& item = m_items.front();
    int32_t length = static_cast<int32_t>(item.data.size());
    if (length > *capacity || (length > 0 && !out->data)) {
        *capacity = length;
        return 0;
    }
    out->ip = item.ip;
    out->port = item.port;
    out->zero = 0;
    out->id = item.id;
    out->event = item.event;
    out->length = length;
    if (length > 0) memcpy(out->data, item.data.data(), static_cast<size_t>(length));
    // Keeps at most 64 buffers of up to 2 * 66560 = 133120 bytes, about 8.5 MB in all; a larger or
    // surplus one is freed with its item.
    if (item.data.capacity() > 0 && item.data.capacity() <= 2 * static_cast<size_t>(FRAGMENT_BUFFER_SIZE) &&
        m_spare.size() < kSpareBuffers) {
        item.data.clear();
        m_spare.push_back(std::move(item.data));
    }
    m_items.pop_front();
    return 1;
}

int CFragmentPool::Discard() {
    CEngineAutoLock guard(&m_lock);
    if (m_items.empty()) return 0;
    m_items.pop_front();
    return 1;
}

int CFragmentPool::GetEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) {
    if (cond) *cond = &m_cond;
    if (mutex) *mutex = &m_mutex;
    return 0;
}

size_t CFragmentPool::Size() {
    CEngineAutoLock guard(&m_lock);
    return m_items.size();
}

int CFragmentPool::Wait(uint32_t milliseconds, const std::function<bool()>& stop) {
    // Push signals under the event's mutex after queuing, so asking the size under that mutex closes the gap.
    VexoWaitForThreadEventUntil(&m_cond, &m_mutex, milliseconds, [&] { return Size() > 0 || (stop && stop()); });
    // Asked afresh, since another consumer may have popped the event once the wait ended.
    return Size() > 0 ? 1 : 0;
}
