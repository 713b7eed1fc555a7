#include "p2p/core/SpeedCounter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "p2p/core/VexoEvent.h"

namespace {
std::mutex g_instanceLock;
CSpeedCounter* g_instance = nullptr;
}  // namespace

CSpeedCounter* CSpeedCounter::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CSpeedCounter();
    return g_instance;
}

void CSpeedCounter::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

void CSpeedCounter::ForgetContext(const void* context) {
    CSpeedCounter* counter;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        counter = g_instance;
    }
    if (counter) counter->DropContext(context);
}

void CSpeedCounter::AddSample(const uint8_t* hash, const PeerKey* key, int32_t value, SpeedAction action,
                              void* context) {
    SPEEDATA sample;
    if (hash) memcpy(sample.hash, hash, 20);
    if (key) {
        sample.ip = key->address;
        sample.port = key->port;
        sample.id = static_cast<int32_t>(key->link);
    }
    sample.value = value;
    sample.time = VexoGetTickCount();
    sample.action = action;
    sample.context = context;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_samples.push_back(sample);
    }
    Expire();
}

int CSpeedCounter::Expire() {
    uint32_t now = VexoGetTickCount();
    std::vector<SPEEDATA> expired;
    size_t owned = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        while (!m_samples.empty() && now - m_samples.front().time >= kWindowMs) {
            expired.push_back(m_samples.front());
            m_samples.pop_front();
            // An owner going away meanwhile waits for these actions (DropContext).
            if (expired.back().context) {
                m_running.push_back(expired.back().context);
                ++owned;
            }
        }
    }
    // Actions take the locks of the counts they update, which come after ours.
    for (const SPEEDATA& sample : expired) {
        if (sample.action) sample.action(sample);
    }
    if (owned) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const SPEEDATA& sample : expired) {
            if (!sample.context) continue;
            auto it = std::find(m_running.begin(), m_running.end(), sample.context);
            if (it != m_running.end()) m_running.erase(it);
        }
        m_ran.notify_all();
    }
    return static_cast<int>(expired.size());
}

int CSpeedCounter::removeWhere(const std::function<bool(const SPEEDATA&)>& match) {
    std::lock_guard<std::mutex> guard(m_lock);
    // One pass that keeps the order of the samples left, so removing stays linear however many match.
    size_t kept = 0;
    int removed = 0;
    for (size_t i = 0; i < m_samples.size(); ++i) {
        if (match(m_samples[i])) {
            if (m_samples[i].action) m_samples[i].action(m_samples[i]);
            ++removed;
        } else {
            if (kept != i) m_samples[kept] = m_samples[i];
            ++kept;
        }
    }
    m_samples.resize(kept);
    return removed;
}

int CSpeedCounter::RemoveByHash(const uint8_t hash[20], SpeedAction action, void* context) {
    if (!hash) return 0;
    return removeWhere([&](const SPEEDATA& s) {
        return s.action == action && s.context == context && memcmp(s.hash, hash, 20) == 0;
    });
}

int CSpeedCounter::RemoveByKey(const uint8_t hash[20], const PeerKey& key, SpeedAction action, void* context) {
    if (!hash) return 0;
    return removeWhere([&](const SPEEDATA& s) {
        return s.action == action && s.context == context && memcmp(s.hash, hash, 20) == 0 &&
               s.ip == key.address && s.port == key.port && s.Key().link == key.link;
    });
}

void CSpeedCounter::DropContext(const void* context) {
    if (!context) return;
    std::unique_lock<std::mutex> guard(m_lock);
    m_samples.erase(std::remove_if(m_samples.begin(), m_samples.end(),
                                   [&](const SPEEDATA& s) { return s.context == context; }),
                    m_samples.end());
    m_ran.wait(guard, [&] { return std::find(m_running.begin(), m_running.end(), context) == m_running.end(); });
}

size_t CSpeedCounter::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_samples.size();
}
