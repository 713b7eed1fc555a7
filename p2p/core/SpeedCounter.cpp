#include "p2p/core/SpeedCounter.h"

#include <cstring>
#include <vector>

#include "p2p/core/VexoEvent.h"

namespace {
std::mutex g_instanceLock;
CSpeedCounter* g_instance = nullptr;
constexpr uint32_t kWindowMs = 9999;
}  // namespace

CSpeedCounter* CSpeedCounter::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CSpeedCounter;
    return g_instance;
}

void CSpeedCounter::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

void CSpeedCounter::SetSink(ITransferSink* sink) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = sink;
}

void CSpeedCounter::add(const uint8_t hash[20], const PeerKey& key, int32_t bytes, bool upload) {
    Sample sample{};
    memcpy(sample.hash, hash, 20);
    sample.key = key;
    sample.bytes = bytes;
    sample.time = VexoGetTickCount();
    sample.upload = upload;
    std::lock_guard<std::mutex> guard(m_lock);
    m_samples.push_back(sample);
}

void CSpeedCounter::AddDownloadSample(const uint8_t hash[20], const PeerKey& key, int32_t bytes) {
    add(hash, key, bytes, false);
}

void CSpeedCounter::AddUploadSample(const uint8_t hash[20], const PeerKey& key, int32_t bytes) {
    add(hash, key, bytes, true);
}

int CSpeedCounter::CheckExpired() {
    uint32_t now = VexoGetTickCount();
    std::vector<Sample> expired;
    ITransferSink* sink;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        sink = m_sink;
        while (!m_samples.empty() && now - m_samples.front().time > kWindowMs) {
            expired.push_back(m_samples.front());
            m_samples.pop_front();
        }
    }
    // The sink takes its own locks; it is called without ours.
    for (const Sample& s : expired) {
        if (!sink) break;
        if (s.upload) {
            sink->AddUploaded(s.hash, s.key, -s.bytes);
        } else {
            sink->AddDownloaded(s.hash, s.key, -s.bytes);
        }
    }
    return static_cast<int>(expired.size());
}

size_t CSpeedCounter::PendingSamples() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_samples.size();
}
