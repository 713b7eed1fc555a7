#include "p2p/net/pool/MsgPool.h"

#include <cstring>
#include <memory>
#include <vector>

#include "p2p/core/EngineClients.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/ratelimit/SpeedWindow.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/LanSearch.h"
#include "p2p/net/servers/Statistic.h"
#include "p2p/net/servers/VexoCacheClient.h"

namespace {

constexpr uint32_t kAutoDownloadSetting = 145;
constexpr uint32_t kAutoUploadSetting = 255;
constexpr uint32_t kUploadPacingAllowanceMs = 50;

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }

void DownloadSampleExpired(const SPEEDATA& sample) {
    if (CMsgPool* pool = CMsgPool::Get()) pool->AddDownloaded(-sample.value);
}
void AccSampleExpired(const SPEEDATA& sample) {
    if (CMsgPool* pool = CMsgPool::Get()) pool->AddAccDownloaded(-sample.value);
}

// Adds bytes to a window and positive ones to its total.
void AddToWindow(std::atomic<int32_t>& window, std::atomic<uint64_t>& total, int32_t bytes) {
    window.fetch_add(bytes);
    if (bytes > 0) total.fetch_add(static_cast<uint64_t>(bytes));
}

uint32_t WindowRate(const std::atomic<int32_t>& window) {
    int32_t count = window.load();
    return count > 0 ? static_cast<uint32_t>(count) / 10 : 0;
}

// Advances a next-send time by one interval, or restarts it from now when it was unset or lies further
// back than one interval.
void AdvanceNext(std::atomic<uint32_t>& next, uint32_t interval, uint32_t now) {
    uint32_t current = next.load();
    if (current == 0 || interval < now - current) {
        next.store(now + interval);
    } else {
        next.store(current + interval);
    }
}

}  // namespace

PoolHash ToPoolHash(const uint8_t hash[20]) {
    PoolHash out{};
    memcpy(out.data(), hash, out.size());
    return out;
}

void CMsgPool::Install() {
    CMsgPoolInterface::SetFactory([] { return std::make_unique<CMsgPool>(); });
}

CMsgPool* CMsgPool::Get() { return dynamic_cast<CMsgPool*>(CMsgPoolInterface::Instance()); }

CMsgPool::CMsgPool() {
    uint32_t now = VexoGetTickCount();
    for (uint32_t& stamp : m_stamps) stamp = now;
}

CMsgPool::~CMsgPool() { Stop(); }

int CMsgPool::Start() {
    bool stopped = true;
    if (!m_stop.compare_exchange_strong(stopped, false)) return 0;
    uint32_t now = VexoGetTickCount();
    for (uint32_t& stamp : m_stamps) stamp = now;
    uint8_t peerId[20] = {0};
    bool hasId = false;
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
        tracker->GetPeerId(peerId);
        hasId = true;
    }
    if (hasId) {
        if (CAccTrackInterface::Instance()) CAccTrack::Instance()->Init(peerId);
        CStatistic::Instance()->Init(peerId);
        StartCacheThread(peerId);
    }
    if (CLanSearchInterface::Instance()) CLanSearch::Instance()->Init();
    m_trackThread = std::thread([this] { trackRoutine(); });
    m_commonThread = std::thread([this] { commonRoutine(); });
    // Every tracker item is due at the next second.
    CEngineAutoLock guard(&m_trackLock);
    return static_cast<int>(m_tracks.size());
}

void CMsgPool::Stop() {
    if (m_stop.exchange(true)) return;
    // Wakes the tracker thread from its wait on the reply event.
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
        pthread_cond_t* cond = nullptr;
        pthread_mutex_t* mutex = nullptr;
        tracker->GetReplyEvent(&cond, &mutex);
        if (cond && mutex) {
            pthread_mutex_lock(mutex);
            pthread_cond_broadcast(cond);
            pthread_mutex_unlock(mutex);
        }
    }
    if (m_trackThread.joinable()) m_trackThread.join();
    if (m_commonThread.joinable()) m_commonThread.join();
    // The clients the timer polls are closed once it no longer runs.
    if (CAccTrackInterface::Instance()) CAccTrack::Instance()->Close();
    CStatistic::Instance()->Close();
    if (CLanSearchInterface::Instance()) CLanSearch::Instance()->Close();
}

void CMsgPool::trackRoutine() {
    std::vector<uint8_t> buffer(1600);
    while (!m_stop.load()) {
        ITrackerAgent* tracker = CTrackerInterface::Instance();
        if (!tracker) break;
        for (;;) {
            int length = static_cast<int>(buffer.size());
            if (tracker->GetReply(buffer.data(), &length) != 1) break;
            // A reply whose length field disagrees is dropped; the routine goes on.
            if (length < 2 || ((buffer[0] << 8) | buffer[1]) != length) {
                WriteLog(2, "tracker reply with a wrong length field dropped\n");
                continue;
            }
            WriteLog(4, "tracker reply of %d bytes\n", length);
        }
        pthread_cond_t* cond = nullptr;
        pthread_mutex_t* mutex = nullptr;
        tracker->GetReplyEvent(&cond, &mutex);
        if (!cond || !mutex) {
            // No event to wait on: poll the stop flag.
            for (int i = 0; i < 20 && !m_stop.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        pthread_mutex_lock(mutex);
        pthread_cond_timedwait(cond, mutex, &until);
        pthread_mutex_unlock(mutex);
    }
    WriteLog(3, "TrackRountine exit!\n");
}

void CMsgPool::commonRoutine() {
    while (!m_stop.load()) {
        OnTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    WriteLog(3, "Notice:CommonRountine stop!\n");
}

// Link registry.

int CMsgPool::InsertKeyHash(const _KEY& key, const uint8_t hash[20]) {
    PoolHash task = ToPoolHash(hash);
    {
        CEngineAutoLock guard(&m_keyLock);
        if (!m_keys.emplace(key, task).second) {
            WriteLog(2, "InsertKeyHash already exist!!\n");
            return 0;
        }
    }
    CEngineAutoLock guard(&m_taskLock);
    m_taskKeys[task].insert(key);
    return 1;
}

void CMsgPool::DelKey(const _KEY& key) {
    PoolHash task;
    {
        CEngineAutoLock guard(&m_keyLock);
        auto found = m_keys.find(key);
        if (found == m_keys.end()) return;
        task = found->second;
        m_keys.erase(found);
    }
    CEngineAutoLock guard(&m_taskLock);
    auto links = m_taskKeys.find(task);
    if (links == m_taskKeys.end()) return;
    links->second.erase(key);
    if (links->second.empty()) m_taskKeys.erase(links);
}

void CMsgPool::closeLink(const _KEY& key) {
    if (CDispatchMgr* dispatch = CDispatchMgr::Get()) dispatch->CloseSock(key);
}

void CMsgPool::CloseKey(const _KEY& key) {
    DelKey(key);
    closeLink(key);
}

bool CMsgPool::IsKeyExist(const _KEY& key) {
    CEngineAutoLock guard(&m_keyLock);
    return m_keys.count(key) != 0;
}

bool CMsgPool::GetHashByKey(const _KEY& key, uint8_t out[20]) {
    CEngineAutoLock guard(&m_keyLock);
    auto found = m_keys.find(key);
    if (found == m_keys.end()) return false;
    memcpy(out, found->second.data(), 20);
    return true;
}

size_t CMsgPool::KeyCountOfTask(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_taskLock);
    auto found = m_taskKeys.find(ToPoolHash(hash));
    return found == m_taskKeys.end() ? 0 : found->second.size();
}

void CMsgPool::StopAllKeys() {
    std::map<_KEY, PoolHash> keys;
    {
        CEngineAutoLock guard(&m_keyLock);
        keys.swap(m_keys);
    }
    for (const auto& [key, hash] : keys) {
        if (CTaskMgr* tasks = Tasks()) {
            PeerKey peer{key.ip, key.port, static_cast<uint32_t>(key.id)};
            tasks->DelPeer(hash.data(), peer);
        }
        closeLink(key);
    }
    std::map<PoolHash, std::set<_KEY>> links;
    {
        CEngineAutoLock guard(&m_taskLock);
        links.swap(m_taskKeys);
    }
}

// Byte windows.

void CMsgPool::AddDownloaded(int32_t bytes) { AddToWindow(m_downWindow, m_downTotal, bytes); }
void CMsgPool::AddUploaded(int32_t bytes) { AddToWindow(m_upWindow, m_upTotal, bytes); }
void CMsgPool::AddAccDownloaded(int32_t bytes) { AddToWindow(m_accWindow, m_accTotal, bytes); }

uint32_t CMsgPool::GetDownloadRate() {
    m_downRate.store(WindowRate(m_downWindow));
    return m_downRate.load();
}
uint32_t CMsgPool::GetUploadRate() {
    m_upRate.store(WindowRate(m_upWindow));
    return m_upRate.load();
}
uint32_t CMsgPool::GetAccDownloadRate() { return WindowRate(m_accWindow); }

// Limits and pacing.

void CMsgPool::SetLimits(uint32_t downloadKBps, uint32_t uploadKBps) {
    m_downLimit.store(downloadKBps);
    m_upLimit.store(uploadKBps);
    m_downInterval.store(downloadKBps ? m_downBlock.load() / downloadKBps : 0);
    uint32_t up = uploadKBps ? m_upBlock.load() / uploadKBps : 0;
    m_upInterval.store(up > kUploadPacingAllowanceMs ? up - kUploadPacingAllowanceMs : 0);
}

void CMsgPool::UpdateDownloadLimit() {
    uint32_t setting = static_cast<uint32_t>(GetDownloadPacing());
    uint32_t limit = setting;
    if (setting == kAutoDownloadSetting) {
        CTaskMgr* tasks = Tasks();
        limit = tasks && tasks->CountRunningDownloads() == 1 ? 160 : 0;
    }
    m_downLimit.store(limit);
    m_downInterval.store(limit ? m_downBlock.load() / limit : 0);
}

void CMsgPool::UpdateUploadLimit() {
    uint32_t setting = static_cast<uint32_t>(GetUploadPacing());
    uint32_t limit = setting;
    if (setting == kAutoUploadSetting) {
        CTaskMgr* tasks = Tasks();
        if (tasks && tasks->CountRunningDownloads() == 1) {
            limit = m_downRate.load() < 122880 ? 35 : 40;
        } else {
            limit = 0;
        }
    }
    m_upLimit.store(limit);
    m_upInterval.store(limit ? m_upBlock.load() / limit : 0);
}

int CMsgPool::IsDownloadWait() {
    if (TakeSpeedLimitRaised()) {
        UpdateDownloadLimit();
        return 0;
    }
    int32_t credit = m_timeoutCredit.load();
    while (credit > 0) {
        if (m_timeoutCredit.compare_exchange_weak(credit, credit - 1)) return 0;
    }
    uint32_t next = m_downNext.load();
    return next != 0 && static_cast<int32_t>(next - VexoGetTickCount()) > 0 ? 1 : 0;
}

int CMsgPool::IsUploadWait() {
    uint32_t next = m_upNext.load();
    return next != 0 && static_cast<int32_t>(next - VexoGetTickCount()) > 0 ? 1 : 0;
}

void CMsgPool::NextDownloadTime(uint32_t bytes) {
    if (bytes > 0) m_downBlock.store(bytes);
    uint32_t limit = m_downLimit.load();
    uint32_t interval = limit ? m_downBlock.load() / limit : 0;
    m_downInterval.store(interval);
    AdvanceNext(m_downNext, interval, VexoGetTickCount());
}

void CMsgPool::NextUploadTime(uint32_t bytes) {
    if (bytes > 0) m_upBlock.store(bytes);
    uint32_t limit = m_upLimit.load();
    uint32_t interval = limit ? m_upBlock.load() / limit : 0;
    // Less a 50 ms allowance, never below zero (unsigned wrap-around would stall uploads for days).
    interval = interval > kUploadPacingAllowanceMs ? interval - kUploadPacingAllowanceMs : 0;
    m_upInterval.store(interval);
    AdvanceNext(m_upNext, interval, VexoGetTickCount());
}

// Time-outs, retries and reported peers.

void CMsgPool::AddTimeoutReq(const _KEY& key, uint32_t flag) {
    CEngineAutoLock guard(&m_timeoutLock);
    m_timeouts.push_back({key, flag, VexoGetTickCount()});
}

void CMsgPool::CheckTimeoutReq() {
    uint32_t now = VexoGetTickCount();
    std::vector<_KEY> again;
    {
        CEngineAutoLock guard(&m_timeoutLock);
        while (!m_timeouts.empty() && now - m_timeouts.front().time >= kTimeoutReqMs) {
            if (m_timeouts.front().flag == 1) again.push_back(m_timeouts.front().key);
            m_timeouts.pop_front();
        }
    }
    // Asking a link again is the peer wire's; until one is running the retry set takes the link.
    for (const _KEY& key : again) {
        if (IsKeyExist(key)) AddKeyTime(key);
    }
}

size_t CMsgPool::TimeoutReqCount() {
    CEngineAutoLock guard(&m_timeoutLock);
    return m_timeouts.size();
}

void CMsgPool::AddKeyTime(const _KEY& key) {
    CEngineAutoLock guard(&m_retryLock);
    m_retries.emplace(key, VexoGetTickCount());
}

size_t CMsgPool::KeyTimeCount() {
    CEngineAutoLock guard(&m_retryLock);
    return m_retries.size();
}

void CMsgPool::processKeyTime() {
    uint32_t now = VexoGetTickCount();
    CEngineAutoLock guard(&m_retryLock);
    for (auto it = m_retries.begin(); it != m_retries.end();) {
        if (now - it->second < kKeyTimeMs) {
            ++it;
        } else if (!IsKeyExist(it->first)) {
            it = m_retries.erase(it);  // the link is gone: nothing to ask again
        } else {
            it->second = now;
            ++it;
        }
    }
}

void CMsgPool::CachePeer(const POOLPEER& peer) {
    CEngineAutoLock guard(&m_peerLock);
    m_cachedPeers.push_back(peer);
}

size_t CMsgPool::CachedPeerCount() {
    CEngineAutoLock guard(&m_peerLock);
    return m_cachedPeers.size();
}

void CMsgPool::processCachedPeers() {
    for (;;) {
        POOLPEER peer;
        {
            CEngineAutoLock guard(&m_peerLock);
            if (m_cachedPeers.empty()) return;
            peer = m_cachedPeers.front();
            m_cachedPeers.pop_front();
        }
        if (peer.skip) continue;
        int result = CacheOnePeer(peer.hash.data(), peer.idTail, peer.address, peer.port, 0, peer.peerType,
                                  static_cast<int>(peer.accFlag));
        if (result == -2) return;
    }
}

int CMsgPool::CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                           int /*udpFlag*/, int peerType, int accFlag) {
    // A peer without an address or port cannot be reached.
    if (!hash || address == 0 || port == 0) return -1;
    CTaskMgr* tasks = Tasks();
    if (!tasks || !tasks->TaskExists(hash)) return -1;
    if (tasks->FindPeerByAddr(hash, address, port)) return 0;
    if (tasks->GetPieceCount(hash) == 0) {
        // The task cannot take peers before it knows its pieces: keep the peer for a later pass.
        POOLPEER peer;
        peer.hash = ToPoolHash(hash);
        if (idTail) memcpy(peer.idTail, idTail, sizeof peer.idTail);
        peer.address = address;
        peer.port = port;
        peer.peerType = static_cast<uint8_t>(peerType);
        peer.accFlag = static_cast<uint32_t>(accFlag);
        CachePeer(peer);
        return -2;
    }
    // Links are opened by the peer wire protocol, which this pool does not carry yet.
    return -1;
}

void CMsgPool::cacheServerPeers() {
    uint8_t answer[CACHE_ANSWER_LENGTH];
    if (GetCacheAnswer(answer) != 1) return;
    CacheAnswer parsed;
    if (!ParseCacheAnswer(answer, sizeof answer, &parsed) || parsed.result != 0) return;
    CacheOnePeer(parsed.hash, parsed.idTail, parsed.address, parsed.port, parsed.udpFlag, parsed.peerType, 0);
}

// Trackers.

void CMsgPool::AddTrack(const TRACKITEM& item) {
    CEngineAutoLock guard(&m_trackLock);
    for (TRACKITEM& existing : m_tracks) {
        if (existing.hash == item.hash && existing.kind == item.kind && existing.url == item.url) {
            existing = item;
            return;
        }
    }
    m_tracks.push_back(item);
}

void CMsgPool::AddTracker(const uint8_t hash[20], const char* url) {
    if (!hash || !url || !*url) return;
    TRACKITEM item;
    item.hash = ToPoolHash(hash);
    item.url = url;  // kept whole: a cut URL names another path
    item.kind = 1;
    AddTrack(item);
}

void CMsgPool::StartTask(const uint8_t hash[20], int /*loaded*/, int /*second*/, int play) {
    if (!hash) return;
    TRACKITEM item;
    item.hash = ToPoolHash(hash);
    item.kind = 0;
    item.mode = play;
    AddTrack(item);
    if (play) SendCacheQuery(hash);
}

void CMsgPool::DelTrack(const uint8_t hash[20]) {
    PoolHash task = ToPoolHash(hash);
    CEngineAutoLock guard(&m_trackLock);
    m_tracks.remove_if([&](const TRACKITEM& item) { return item.hash == task; });
}

std::list<TRACKITEM> CMsgPool::Tracks() {
    CEngineAutoLock guard(&m_trackLock);
    return m_tracks;
}

// Task control.

int CMsgPool::NotifyTaskComplete(const uint8_t hash[20]) {
    if (!hash) return 0;
    EnableTaskAcc(hash, false);
    return 1;
}

void CMsgPool::EnableTaskAcc(const uint8_t hash[20], bool on) {
    CEngineAutoLock guard(&m_accLock);
    if (on) {
        m_accTasks.insert(ToPoolHash(hash));
    } else {
        m_accTasks.erase(ToPoolHash(hash));
    }
}

bool CMsgPool::IsTaskAccEnabled(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_accLock);
    return m_accTasks.count(ToPoolHash(hash)) != 0;
}

void CMsgPool::PauseOneTask(const uint8_t hash[20]) {
    if (!hash) return;
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->ResetHash(hash);
    EnableTaskAcc(hash, false);
}

void CMsgPool::PauseOtherTask(const uint8_t hash[20]) {
    if (!hash) return;
    if (CTaskMgr* tasks = Tasks(); tasks && tasks->IsTaskComplete(hash) == 1) return;
    std::vector<PoolHash> others;
    {
        CEngineAutoLock guard(&m_taskLock);
        for (const auto& entry : m_taskKeys) {
            if (memcmp(entry.first.data(), hash, 20) != 0) others.push_back(entry.first);
        }
    }
    for (const PoolHash& other : others) PauseOneTask(other.data());
    RunOneTask(hash);
}

void CMsgPool::RunOneTask(const uint8_t hash[20]) {
    if (!hash) return;
    // The task's tracker items are announced at the next pass.
    PoolHash task = ToPoolHash(hash);
    std::vector<TRACKITEM> items;
    {
        CEngineAutoLock guard(&m_trackLock);
        for (const TRACKITEM& item : m_tracks) {
            if (item.hash == task) items.push_back(item);
        }
    }
    for (const TRACKITEM& item : items) AddTrack(item);
}

void CMsgPool::DelOneTask(const uint8_t hash[20]) {
    if (!hash) return;
    PoolHash task = ToPoolHash(hash);
    {
        CEngineAutoLock guard(&m_keyLock);
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            it = it->second == task ? m_keys.erase(it) : std::next(it);
        }
    }
    std::set<_KEY> links;
    {
        CEngineAutoLock guard(&m_taskLock);
        auto found = m_taskKeys.find(task);
        if (found != m_taskKeys.end()) {
            links.swap(found->second);
            m_taskKeys.erase(found);
        }
    }
    for (const _KEY& key : links) closeLink(key);
    EnableTaskAcc(hash, false);
    if (CSpeedWindow* window = CSpeedWindow::Instance()) {
        window->RemoveByHash(hash, DownloadSampleExpired);
        window->RemoveByHash(hash, AccSampleExpired);
    }
    DelTrack(hash);
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->ResetHash(hash);
}

void CMsgPool::PauseAllTask() {
    std::vector<PoolHash> all;
    {
        CEngineAutoLock guard(&m_taskLock);
        for (const auto& entry : m_taskKeys) all.push_back(entry.first);
    }
    for (const PoolHash& task : all) PauseOneTask(task.data());
}

void CMsgPool::RunAllTask() {
    std::vector<PoolHash> all;
    {
        CEngineAutoLock guard(&m_taskLock);
        for (const auto& entry : m_taskKeys) all.push_back(entry.first);
    }
    for (const PoolHash& task : all) RunOneTask(task.data());
}

// Periodic work.

bool CMsgPool::due(Stamp stamp, uint32_t period, uint32_t now, bool strictlyMore) {
    uint32_t elapsed = now - m_stamps[stamp];
    if (strictlyMore ? elapsed <= period : elapsed < period) return false;
    m_stamps[stamp] = now;
    return true;
}

void CMsgPool::job(const char* name) {
    if (m_recorder) m_recorder(name);
}

void CMsgPool::OnTimer() {
    uint32_t now = VexoGetTickCount();
    if (due(k500, 500, now)) {
        job("statistic");
        CStatistic::Instance()->Process(0);
    }
    if (due(k1000, 1000, now)) {
        job("second");
        CheckTimeoutReq();
        cacheServerPeers();
        UpdateDownloadLimit();
        UpdateUploadLimit();
        GetDownloadRate();
        GetUploadRate();
        processCachedPeers();
        processKeyTime();
    }
    if (due(k5000, 5000, now)) job("5000");
    if (due(k3000, 3000, now)) {
        job("speed");
        if (CSpeedWindow* window = CSpeedWindow::Instance()) window->Expire();
        if (CTaskMgr* tasks = Tasks()) tasks->CheckPieceTimeouts();
    }
    if (due(k60000, 60000, now)) job("60000");
    if (due(k300000, 300000, now, true)) {
        job("nat");
        refreshNatAndUpnp();
    }
    if (due(k1800000, 1800000, now)) {
        job("report");
        CStatistic::Instance()->Report(m_downRate.load(), m_upRate.load());
    }
    if (due(k200, 200, now)) {
        job("acceleration");
        if (CAccTrackInterface::Instance()) CAccTrack::Instance()->Process(0);
        if (CLanSearchInterface::Instance()) CLanSearch::Instance()->Process(0);
    }
    if (due(k30000, 30000, now)) job("accstatus");
}

void CMsgPool::refreshNatAndUpnp() {
    ITrackerAgent* tracker = CTrackerInterface::Instance();
    uint32_t local = g_uHostIP.load();
    int before = g_NATtype.load();
    IUpnp* upnp = CUpnpInterface::Instance();
    if (IsPrivateIp(local) && upnp && upnp->StartPortMapping(g_listenPort.load(), g_listenPort.load()) == 0) {
        if (DetectNatType() != before && tracker) tracker->Login();
    } else {
        // A failed mapping keeps the type the NAT test measured; only the UDP-only setting changes it.
        if (g_udpOnly.load() && before != 1) {
            g_NATtype.store(1);
            if (tracker) tracker->Login();
        }
    }
    constexpr uint32_t kLoopback = 0x0100007Fu;
    if (local == 0 || local == kLoopback) {
        uint32_t fresh = GetLocalIp();
        if (fresh != 0 && fresh != kLoopback) {
            g_uHostIP.store(fresh);
            if (upnp) upnp->Init(fresh, "VexoPlayer", 0);
            if (tracker) tracker->Login();
        }
    }
}
