/*
 * Runs the message side of a peer-to-peer engine on five threads: one takes tracker replies, one
 * runs timed jobs, one releases rate-limited requests and collects HTTP agent results, and two
 * take link messages from the socket and reliable UDP queues. Message contents go to the peer and
 * tracker handlers, which call back into the pool for links, limits, retries and trackers. The
 * link registry is a pair of maps, link to task and task to links, that have to change together.
 * Tracker items wait in a list that the timer walks. Start clears the stop flag before it creates
 * the threads; Stop sets it, wakes the waiting threads and joins them.
 */
#include "p2p/net/pool/MsgPool.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "p2p/core/EngineClients.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/TrackHandle.h"
#include "p2p/net/ratelimit/MsgLimitLayer.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/tracker/BtTrackerWire.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/TrackerAgent.h"
#include "p2p/net/servers/LanSearch.h"
#include "p2p/net/servers/Statistic.h"
#include "p2p/net/servers/VexoCacheClient.h"
#include "p2p/net/servers/VipAccTracker.h"

namespace {

// Peer messages are handled one at a time, whichever transport they came over.
CEngineLock g_dispatchLock;

// A request that sat in a rate-limit queue longer than this is stale: a download request is
// cancelled and its link put up for retry, an upload request is refused.
constexpr uint32_t kQueuedMsgMs = 4000;
// The pacing thread's pass and the timer thread's tick.
constexpr uint32_t kRoutinePassMs = 30;
constexpr uint32_t kTimerTickMs = 50;
// The message and tracker threads' longest wait for their queues.
constexpr uint32_t kQueueWaitMs = 1000;

// These two values are markers, not rates. UpdateDownloadLimit and UpdateUploadLimit replace them
// with a limit worked out from the running downloads, so the IsAuto checks compare the raw
// setting, never m_downLimit or m_upLimit.
constexpr uint32_t kAutoDownloadSetting = 145;
constexpr uint32_t kAutoUploadSetting = 255;
constexpr uint32_t kUploadPacingAllowanceMs = 50;

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }


// Adds bytes to a window and positive ones to its total.
void AddToWindow(std::atomic<int32_t>& window, std::atomic<uint64_t>& total, int32_t bytes) {
    // The window goes up when a sample is recorded and down when it expires, so it holds the
    // recent bytes. The total skips the negative amounts and therefore only grows.
    window.fetch_add(bytes);
    if (bytes > 0) total.fetch_add(static_cast<uint64_t>(bytes));
}

// Bytes per second over the ten-second window: 1638400 bytes give 163840. A count of zero or below
// reads as 0, because casting a negative one to unsigned would report a huge rate.
uint32_t WindowRate(const std::atomic<int32_t>& window) {
    int32_t count = window.load();
    return count > 0 ? static_cast<uint32_t>(count) / 10 : 0;
}

// Advances a next-send time by one interval, or restarts it from now when it was unset or lies further
// back than one interval.
void AdvanceNext(std::atomic<uint32_t>& next, uint32_t interval, uint32_t now) {
    // With next 1000 and interval 160, a call at 1100 gives 1160, which keeps the average rate
    // despite a late pass; a call at 1300 gives 1460, so idle time is not saved up for a burst. A
    // time still ahead of now wraps to a huge gap and restarts from now as well.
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

// Registers how to make the pool; nothing is constructed by this call.
void CMsgPool::Install() {
    CMsgPoolInterface::SetFactory([] { return std::make_unique<CMsgPool>(); });
}

// Null when there is no instance or when the installed pool is of another class, so callers have
// to test the result.
CMsgPool* CMsgPool::Get() { return dynamic_cast<CMsgPool*>(CMsgPoolInterface::Instance()); }

// Members are initialised in the order the class declares them, so m_handle must stay declared
// ahead of m_trackHandle, which is given its raw pointer. The stamps begin at the present tick, so
// a periodic job first runs one full period later.
CMsgPool::CMsgPool()
    : m_handle(std::make_unique<CMsgHandle>(this)), m_trackHandle(std::make_unique<CTrackHandle>(this, m_handle.get())) {
    uint32_t now = VexoGetTickCount();
    for (auto& stamp : m_stamps) stamp.store(now);
}

// The statistics reporter and the rate-limit queues go with the pool: the queues hold requests of its
// links and call back into it, and a later pool starts both afresh.
CMsgPool::~CMsgPool() {
    // Comes first because it joins the timer and pacing threads, which use both objects freed
    // below.
    Stop();
    CStatistic::FreeInstance();
    CMsgLimitLayer::FreeInstance();
}

void CMsgPool::RouteTrackerLinkMsg(const _DATA& message, const uint8_t* bytes, uint32_t total) {
    if (m_trackHandle) m_trackHandle->ProcessLinkMsg(message, bytes, total);
}

int CMsgPool::Start() {
    bool stopped = true;
    // The flag swap lets one caller through; a call on a running pool returns 0 and starts no
    // second set of threads.
    if (!m_stop.compare_exchange_strong(stopped, false)) return 0;
    uint32_t now = VexoGetTickCount();
    // Set again here because the pool may start long after it was built; with the old stamps the
    // periods would have run out and the jobs would all fall into the first tick.
    for (auto& stamp : m_stamps) stamp.store(now);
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
    // The hooks read the limits when they are called, so a later limit change needs no new hooks.
    // Two of them capture this pool, which is why the layer must not outlive it.
    CMsgLimitLayer::Instance()->SetHooks(MsgLimitHooks{
        [] { return g_speedlimit.load(); }, [this] { return m_upLimit.load(); }, [this] { return m_downLimit.load(); },
        [](const uint8_t hash[20]) {
            CTaskMgr* tasks = Tasks();
            return tasks ? tasks->IsUploadPaced(hash) : 0;
        },
        [](const uint8_t hash[20]) {
            CTaskMgr* tasks = Tasks();
            return tasks ? tasks->IsDownloadPaced(hash) : 0;
        }});
    // The threads come last: their loops end on a set stop flag and the pacing thread uses the
    // limit layer, so the flag and the hooks have to be in place already.
    m_trackThread = std::thread([this] { trackRoutine(); });
    m_commonThread = std::thread([this] { commonRoutine(); });
    m_routineThread = std::thread([this] { routine(); });
    m_p2pThread = std::thread([this] { p2pRoutine(false); });
    m_tudpThread = std::thread([this] { p2pRoutine(true); });
    // Every tracker item is due at the next second.
    ActiveAllTrack();
    CEngineAutoLock guard(&m_trackLock);
    return static_cast<int>(m_tracks.size());
}

namespace {

void Broadcast(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    if (!cond || !mutex) return;
    // Held during the broadcast so that a thread which has tested its condition but not yet begun
    // to wait cannot miss the signal.
    pthread_mutex_lock(mutex);
    pthread_cond_broadcast(cond);
    pthread_mutex_unlock(mutex);
}

// The link event queue of the socket threads or of the reliable UDP links; null while the latter has none.
CFragmentPool* LinkEventQueue(bool tudp) {
    if (!tudp) return CFragmentPool::Instance();
    CConnectMgr* manager = CConnectMgr::Get();
    return manager ? manager->Queue() : nullptr;
}

}  // namespace

bool CMsgPool::WaitForLinkEvents(bool tudp, uint32_t milliseconds) {
    CFragmentPool* queue = LinkEventQueue(tudp);
    if (!queue) return false;
    // Stop signals the queue's event after setting the flag.
    return queue->Wait(milliseconds, [this] { return m_stop.load(); }) == 1;
}

// Two threads run this loop, one per transport. Each empties its own queue, holding the dispatch
// lock for one message at a time so the other thread gets its turn, and waits only when nothing is
// left.
void CMsgPool::p2pRoutine(bool tudp) {
    while (!m_stop.load()) {
        CDispatchMgr* dispatch = CDispatchMgr::Get();
        if (!LinkEventQueue(tudp) || !dispatch) {
            // One second in slices of 50 ms, so a stop during the wait is noticed within about one
            // slice.
            for (int i = 0; i < 20 && !m_stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        for (;;) {
            if (m_stop.load()) break;
            _DATA message;
            int32_t length = 0;
            {
                CEngineAutoLock guard(&g_dispatchLock);
                // The first call passes no message and asks whether one is ready, the second takes
                // it. Taking and handling share one hold of the lock, so messages of a queue are
                // handled in the order they were taken.
                int ready = tudp ? dispatch->GetTudpData(nullptr, &length) : dispatch->GetData(nullptr, &length);
                if (ready != 1) break;
                if ((tudp ? dispatch->GetTudpData(&message, &length) : dispatch->GetData(&message, &length)) != 1) break;
                // A message with another flag is taken off the queue and freed without being
                // handled.
                if (message.flag == 1) m_handle->ProcessP2pMsg(message);
            }
            // The message is released as soon as the handler returns, so a handler that needs the
            // bytes later has to copy them.
            FreeData(&message);
        }
        // The queue is asked again under its event's mutex: an event pushed since the last look ends the
        // wait at once.
        if (!m_stop.load()) WaitForLinkEvents(tudp, kQueueWaitMs);
    }
}

// Entry for callers that hold a message themselves. It takes the same lock as the two threads, and
// the message stays the caller's to free.
void CMsgPool::ProcessP2pMsg(const _DATA& message) {
    CEngineAutoLock guard(&g_dispatchLock);
    m_handle->ProcessP2pMsg(message);
}

void CMsgPool::routine() {
    pthread_setname_np(pthread_self(), "p2p-pacing");
    while (!m_stop.load()) {
        RoutinePass();
        std::this_thread::sleep_for(std::chrono::milliseconds(kRoutinePassMs));
    }
    WriteLog(3, "MsgPool Rountine exit!\n");
}

// One pass releases at most one download request and one upload request and takes at most one
// agent record. With 30 ms of sleep between passes that is about 33 of each per second at best.
// The result tells a caller that drives passes itself whether another is worthwhile; routine
// ignores it.
bool CMsgPool::RoutinePass() {
    CMsgLimitLayer* layer = CMsgLimitLayer::Instance();
    bool workLeft = false;
    if (IsDownloadWait() == 0) {
        _HASHDATA item;
        if (layer->GetDownloadMsg(&item) == 0) {
            ProcessDownloadLimitMsg(item);
            FreeData(&item.data);
        }
    }
    if (IsUploadWait() == 0) {
        _HASHDATA item;
        if (layer->GetUploadMsg(&item) == 0) {
            ProcessUploadLimitMsg(item);
            FreeData(&item.data);
        }
    }
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) {
        auto length = static_cast<uint32_t>(m_agentBuffer.size());
        // The length goes in as the buffer's capacity and is used afterwards as the size of the
        // record.
        if (agent->GetMsg(m_agentBuffer.data(), &length) == 1) {
            m_handle->ProcessAgentMsg(m_agentBuffer.data(), length);
            // Cleared in full, so that no bytes of this record remain behind a shorter one that
            // follows.
            memset(m_agentBuffer.data(), 0, m_agentBuffer.size());
            workLeft = true;
        }
    }
    return workLeft || layer->DownloadCount() > 0 || layer->UploadCount() > 0;
}

// A second hold at level -2 returns early; otherwise it would save -2 as the level to go back to.
// From level 3, two holds and one restore end at 3 again. If the level was already -2 before the
// first hold, nothing is marked as held and the restore changes nothing.
void CMsgPool::HoldSpeedLimitForRange() {
    int level = g_speedlimit.load();
    if (level == -2) return;
    m_levelBeforeRange.store(level);
    m_rangeHolding.store(true);
    WriteLog(3, "###g_speedlimit %d, limit p2p speed -2 for http, g_lastSpeedlimit %d\n", level, level);
    // The global has to change too: the timer applies it anew each second and would undo the hold
    // if only the level call were made.
    g_speedlimit.store(-2);
    SetSpeedLimitLevel(-2);
}

void CMsgPool::RestoreSpeedLimitAfterRange() {
    // The exchange lets one restore through per hold, so an extra restore cannot bring back an
    // outdated level.
    if (!m_rangeHolding.exchange(false)) return;
    int level = m_levelBeforeRange.load();
    WriteLog(3, "########restore p2p speed from %d to %d!!\n", g_speedlimit.load(), level);
    g_speedlimit.store(level);
    SetSpeedLimitLevel(level);
}

namespace {

// Reads four bytes, highest first: 00 00 40 00 gives 16384. They are read as unsigned because a
// plain char of 0x80 or more could be sign-extended and spoil the upper bits. A field that would
// reach past the end of the data reads as 0.
uint32_t ItemBE32(const _HASHDATA& item, int offset) {
    if (!item.data.data || item.data.length < offset + 4) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(item.data.data) + offset;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

// Sends one block request whose turn has come. A request that is too old, or whose task has status
// 2, is cancelled in the task manager so that it does not count the block as asked for; one whose
// link has left the registry is simply not sent.
void CMsgPool::ProcessDownloadLimitMsg(_HASHDATA& item) {
    CTaskMgr* tasks = Tasks();
    if (!tasks || item.data.length != 17) return;
    _KEY key = item.data.Key();
    PeerKey peer = PeerKeyOf(key);
    int status = tasks->GetTaskStatus(item.hash);
    if (status < 0) return;
    // Offsets of the BitTorrent request: a 4-byte length prefix and a 1-byte message id, then
    // index, begin and length of 4 bytes each, 17 bytes together.
    uint32_t index = ItemBE32(item, 5), begin = ItemBE32(item, 9), length = ItemBE32(item, 13);
    if (status == 2) {
        tasks->CancelRequest(item.hash, peer, index, begin, length);
        return;
    }
    // The unsigned difference stays right when the tick counter wraps. Unlike the status 2 case
    // above, the link also enters the retry set, so it is asked again later.
    if (VexoGetTickCount() - item.time > kQueuedMsgMs) {
        tasks->CancelRequest(item.hash, peer, index, begin, length);
        AddKeyTime(key);
        return;
    }
    if (!IsKeyExist(key)) return;
    // Pacing counts the piece that will come back, not the 17 bytes sent. Its header is 13 bytes
    // (prefix 4, id 1, index 4, begin 4), so a block of 16384 counts as 16397.
    tasks->OnDownloadPacket(item.hash, length + 13);
    m_handle->Send(key, reinterpret_cast<const uint8_t*>(item.data.data), 17);
    NextDownloadTime(length + 13);
}

// The upload counterpart: a stale request is refused with a message to the peer, while one whose
// task or link is gone is dropped without an answer.
void CMsgPool::ProcessUploadLimitMsg(_HASHDATA& item) {
    CTaskMgr* tasks = Tasks();
    if (!tasks || item.data.length != 17) return;
    _KEY key = item.data.Key();
    if (VexoGetTickCount() - item.time > kQueuedMsgMs) {
        m_handle->RejectRequest(key, reinterpret_cast<const uint8_t*>(item.data.data));
        return;
    }
    if (!tasks->HasTask(item.hash) || !IsKeyExist(key)) return;
    uint32_t length = ItemBE32(item, 13);
    tasks->OnUploadPacket(item.hash, length + 13);
    // Flag 0 because the request has already waited its turn; with 1 it could be queued behind the
    // upload limit again.
    m_handle->HdRequest(item.data, 0);
    NextUploadTime(length + 13);
}

// The pool-wide limit decides first; the task's own limit is asked about only when there is none.
// Without a task manager the answer is unlimited.
int CMsgPool::IsDownloadLimited(const uint8_t hash[20]) {
    if (m_downLimit.load() != 0) return 1;
    CTaskMgr* tasks = Tasks();
    return tasks && tasks->HasDownloadLimit(hash) == 1 ? 1 : 0;
}

int CMsgPool::IsUploadLimited(const uint8_t hash[20]) {
    if (m_upLimit.load() != 0) return 1;
    // The task's own limit: its upload pacing is set from the task's limit byte on the way.
    CTaskMgr* tasks = Tasks();
    return tasks && tasks->InitUploadLimit(hash) == 1 ? 1 : 0;
}

bool CMsgPool::IsUploadRefused() { return GetUploadPacing() == 1; }
bool CMsgPool::IsDownloadSettingTwo() { return GetDownloadPacing() == 2; }

bool CMsgPool::IsAutoDownloadLimit() { return GetDownloadPacing() == static_cast<int>(kAutoDownloadSetting); }
bool CMsgPool::IsAutoUploadLimit() { return GetUploadPacing() == static_cast<int>(kAutoUploadSetting); }

void CMsgPool::Stop() {
    // Only the call that sets the flag goes on to close the clients and join the threads. It is
    // set before the wake-ups below, because the woken threads test it.
    if (m_stop.exchange(true)) return;
    // Each client waits for a poll of it under way before it closes its socket.
    if (CAccTrackInterface::Instance()) CAccTrack::Instance()->Close();
    CStatistic::Instance()->Close();
    if (CLanSearchInterface::Instance()) CLanSearch::Instance()->Close();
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
    {
        pthread_cond_t* cond = nullptr;
        pthread_mutex_t* mutex = nullptr;
        // Wakes the thread waiting for socket events, and below it the one for reliable UDP links.
        // Without this they would notice the flag only when their wait of up to kQueueWaitMs ran
        // out.
        CNetworkInterface::Instance()->GetRecvEvent(&cond, &mutex);
        Broadcast(cond, mutex);
        if (CConnectMgr* manager = CConnectMgr::Get()) {
            cond = nullptr;
            mutex = nullptr;
            manager->GetEvent(&cond, &mutex);
            Broadcast(cond, mutex);
        }
    }
    // The pacing and timer threads sleep in steps of 30 and 50 ms and need no wake-up. A thread
    // that was never started is not joinable and is passed over. Stop must not be called from one
    // of these five threads, since a thread cannot join itself.
    for (std::thread* thread : {&m_trackThread, &m_commonThread, &m_routineThread, &m_p2pThread, &m_tudpThread}) {
        if (thread->joinable()) thread->join();
    }
}

void CMsgPool::trackRoutine() {
    std::vector<uint8_t> buffer(1600);
    while (!m_stop.load()) {
        // Without a tracker agent the thread ends for good, so the agent has to exist before
        // Start.
        ITrackerAgent* tracker = CTrackerInterface::Instance();
        if (!tracker) break;
        for (;;) {
            // Set anew for each reply because GetReply receives a pointer to it and may leave the
            // size of the last reply there.
            int length = static_cast<int>(buffer.size());
            if (tracker->GetReply(buffer.data(), &length) != 1) break;
            // A reply whose length field disagrees is dropped; the routine goes on.
            if (length < 2 || ((buffer[0] << 8) | buffer[1]) != length) {
                WriteLog(2, "tracker reply with a wrong length field dropped\n");
                continue;
            }
            m_trackHandle->ProcessTrackMsg(buffer.data(), static_cast<uint32_t>(length));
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
        // The agent signals under the event's mutex after queuing, and Stop after setting its flag: both are
        // asked under that mutex, so neither is missed between the drain above and the wait.
        VexoWaitForThreadEventUntil(cond, mutex, kQueueWaitMs, [&] { return m_stop.load() || tracker->HasReply(); });
    }
    WriteLog(3, "TrackRountine exit!\n");
}

void CMsgPool::commonRoutine() {
    pthread_setname_np(pthread_self(), "p2p-timer");
    while (!m_stop.load()) {
        OnTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimerTickMs));
    }
    WriteLog(3, "Notice:CommonRountine stop!\n");
}

// Link registry.

int CMsgPool::InsertKeyHash(const _KEY& key, const uint8_t hash[20]) {
    // Enters the link in both maps. The two locks are taken one after the other, so for a moment
    // the link is known by key but not yet listed under its task. A key that is already registered
    // keeps its first task, and the 0 tells the caller to give up its new link.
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

// The first map supplies the task under which the second lists the link. An unknown key changes
// nothing, so a repeated call does no harm. The socket stays open; CloseKey or the caller ends it.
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
    // A task without links leaves the map, so the walks over m_taskKeys meet only tasks that have
    // at least one.
    if (links->second.empty()) m_taskKeys.erase(links);
}

void CMsgPool::closeLink(const _KEY& key) {
    if (CDispatchMgr* dispatch = CDispatchMgr::Get()) dispatch->CloseSock(key);
}

// The key leaves the registry before the link is closed, so a close event that arrives afterwards
// finds no registered key and NoteTrackerLinkFailure does not count it as a failure.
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

// Returns a copy, so a caller can drop links while it walks them without disturbing the set, and
// the lock is not held meanwhile.
std::vector<_KEY> CMsgPool::KeysOfTask(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_taskLock);
    auto found = m_taskKeys.find(ToPoolHash(hash));
    if (found == m_taskKeys.end()) return {};
    return std::vector<_KEY>(found->second.begin(), found->second.end());
}

const uint8_t* CMsgPool::GetKeyHash(const _KEY& key) {
    CEngineAutoLock guard(&m_keyLock);
    return m_keys[key].data();
}

// Returns 1 for a new hash and 0 for one already present. This set is separate from the link
// registry: removing links or deleting a task leaves it as it is.
int CMsgPool::InsertHash(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_hashSetLock);
    return m_hashSet.insert(ToPoolHash(hash)).second ? 1 : 0;
}

bool CMsgPool::IsHashExist(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_hashSetLock);
    return m_hashSet.count(ToPoolHash(hash)) != 0;
}

size_t CMsgPool::KeyCountOfTask(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_taskLock);
    auto found = m_taskKeys.find(ToPoolHash(hash));
    return found == m_taskKeys.end() ? 0 : found->second.size();
}

// Both maps are swapped out under their locks and worked through afterwards. The registry is thus
// empty while peers are deleted and links closed, and no registry lock is held during those
// outside calls.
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
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) {
        for (const auto& entry : links) agent->ResetHash(entry.first.data());
    }
}

// Byte windows.

void CMsgPool::AddDownloaded(int32_t bytes) { AddToWindow(m_downWindow, m_downTotal, bytes); }
void CMsgPool::AddUploaded(int32_t bytes) { AddToWindow(m_upWindow, m_upTotal, bytes); }
void CMsgPool::AddAccDownloaded(int32_t bytes) { AddToWindow(m_accWindow, m_accTotal, bytes); }

// The result is also kept in m_downRate, which UpdateUploadLimit and the statistics report read.
// They see the rate as of the last call here, which the timer makes once a second.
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
    // Bytes divided by kilobytes per second come out close to milliseconds: a block of 16397 bytes
    // at 100 KB/s gives 163 ms. A limit of 0 means no limit and must not reach the division.
    m_downInterval.store(downloadKBps ? m_downBlock.load() / downloadKBps : 0);
    uint32_t up = uploadKBps ? m_upBlock.load() / uploadKBps : 0;
    m_upInterval.store(up > kUploadPacingAllowanceMs ? up - kUploadPacingAllowanceMs : 0);
}

// The limit is derived anew from the setting on each call, and the timer calls this every second,
// so a value stored by SetLimits lasts until the next call.
void CMsgPool::UpdateDownloadLimit() {
    uint32_t setting = static_cast<uint32_t>(GetDownloadPacing());
    uint32_t limit = setting;
    if (setting == kAutoDownloadSetting) {
        CTaskMgr* tasks = Tasks();
        // In automatic mode a single running download is held to 160 KB/s when keepTerminal is 0;
        // with no download, several downloads or another keepTerminal there is no limit.
        limit = tasks && tasks->CountRunningDownloads() == 1 && GetEngineConfig().keepTerminal == 0 ? 160 : 0;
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
            // The bound is 120 KB/s in bytes: a download at 100 KB/s (102400) leaves 35 KB/s for
            // uploads, one at 120 KB/s or more leaves 40. With no download or more than one,
            // uploads are unlimited.
            limit = m_downRate.load() < 122880 ? 35 : 40;
        } else {
            limit = 0;
        }
    }
    m_upLimit.store(limit);
    m_upInterval.store(limit ? m_upBlock.load() / limit : 0);
}

int CMsgPool::IsDownloadWait() {
    // A raised limit is worked out at once instead of at the next second, and the waiting request
    // may go without regard to the old next-send time.
    if (TakeSpeedLimitRaised()) {
        UpdateDownloadLimit();
        return 0;
    }
    // Each credit lets one pass through ahead of the pacing. The compare-and-swap reloads the
    // count when another thread changed it, so it cannot fall below zero. Asking spends the
    // credit, so this is no harmless query to call for information.
    int32_t credit = m_timeoutCredit.load();
    while (credit > 0) {
        if (m_timeoutCredit.compare_exchange_weak(credit, credit - 1)) return 0;
    }
    uint32_t next = m_downNext.load();
    // A next time of 0 means unset. The signed difference works across the wrap of the tick
    // counter: next 5 at tick 0xFFFFFFF0 gives 21, so the wait goes on.
    return next != 0 && static_cast<int32_t>(next - VexoGetTickCount()) > 0 ? 1 : 0;
}

int CMsgPool::IsUploadWait() {
    uint32_t next = m_upNext.load();
    return next != 0 && static_cast<int32_t>(next - VexoGetTickCount()) > 0 ? 1 : 0;
}

// Call this after a request has been sent: the size of that block sets the distance to the next
// one. With 0 bytes the size of the last block is used again. Without a limit the interval is 0
// and nothing waits.
void CMsgPool::NextDownloadTime(uint32_t bytes) {
    if (bytes > 0) m_downBlock.store(bytes);
    uint32_t limit = m_downLimit.load();
    uint32_t interval = limit ? m_downBlock.load() / limit : 0;
    m_downInterval.store(interval);
    AdvanceNext(m_downNext, interval, VexoGetTickCount());
}

// With 16397 bytes, a limit of 40 KB/s gives 409 ms and, less the allowance, 359. At 400 KB/s the
// 40 ms fall below the allowance and the interval becomes 0.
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
    // Entries are appended with the present tick, so the oldest stands in front and
    // CheckTimeoutReq can stop at the first that is not due.
    m_timeouts.push_back({key, flag, VexoGetTickCount()});
}

void CMsgPool::CheckTimeoutReq() {
    uint32_t now = VexoGetTickCount();
    CEngineAutoLock guard(&m_timeoutLock);
    while (!m_timeouts.empty() && now - m_timeouts.front().time >= kTimeoutReqMs) {
        const TIMEOUTREQ head = m_timeouts.front();
        // Flag 1 asks the link for one more block; an entry with another flag just leaves the
        // queue when its time is up.
        if (head.flag == 1) m_handle->RequestMore(head.key, 1);
        m_timeouts.pop_front();
    }
}

// Makes the NAT and port mapping job due at the next timer tick.
void CMsgPool::ResetNatTimer() {
    // A stamp a whole period back rather than 0: 0 would not be due in the tick's first five minutes, nor
    // in the five minutes after each wrap.
    m_stamps[k300000].store(VexoGetTickCount() - wait(k300000));
}

size_t CMsgPool::TimeoutReqCount() {
    CEngineAutoLock guard(&m_timeoutLock);
    return m_timeouts.size();
}

void CMsgPool::AddKeyTime(const _KEY& key) {
    CEngineAutoLock guard(&m_retryLock);
    // For a link already in the set emplace keeps the old stamp, so repeated failures do not push
    // its retry further back.
    m_retries.emplace(key, VexoGetTickCount());
}

size_t CMsgPool::KeyTimeCount() {
    CEngineAutoLock guard(&m_retryLock);
    return m_retries.size();
}

// Collects the links that are due, then asks each of them for two blocks. The same tick is used
// for the whole pass, and the set is locked only while it is read or updated.
void CMsgPool::processKeyTime() {
    uint32_t now = VexoGetTickCount();
    std::vector<_KEY> due;
    {
        CEngineAutoLock guard(&m_retryLock);
        for (const auto& [key, stamp] : m_retries) {
            if (now - stamp >= kKeyTimeMs) due.push_back(key);
        }
    }
    // Asked outside the retry lock: asking may put the link back into the set.
    for (const _KEY& key : due) {
        int result = m_handle->DownNextPiece(key, 2);
        CEngineAutoLock guard(&m_retryLock);
        // Looked up again because the lock was released during the request and the entry may have
        // gone.
        auto it = m_retries.find(key);
        if (it == m_retries.end()) continue;
        // Only -1, a link that cannot be asked now, ends the retries. After 0 or -2 the link stays
        // in the set and is asked again once kKeyTimeMs has passed.
        if (result == -1) {
            m_retries.erase(it);
        } else {
            it->second = now;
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

// Takes peers from the front one at a time and releases the lock before CacheOnePeer, which may
// itself add to the list.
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
        // On -2 CacheOnePeer has put the peer back at the end of the list. Going on would take the
        // same peer again and again in this pass, so the rest waits for the next second.
        if (result == -2) return;
    }
}

// Decides whether a reported peer gets a link: -1 means refused, -2 put off to a later pass;
// otherwise the result is that of the attempt to open it. Address and port are in network byte
// order.
int CMsgPool::CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                           int udpFlag, int peerType, int accFlag) {
    // A peer without an address or port cannot be reached.
    if (!hash || address == 0 || port == 0) return -1;
    CTaskMgr* tasks = Tasks();
    if (!tasks || !tasks->HasTask(hash)) return -1;
    uint32_t ownPublic = 0;
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) ownPublic = tracker->GetPublicIP();
    // Trackers can report this machine itself. It is recognised by its public or local address
    // together with the own listen port, converted because the peer's port is in network order.
    if ((address == ownPublic || address == g_uHostIP.load()) && port == htons(g_listenPort.load())) return -1;
    if (tasks->GetAccMode(hash) == 1) {
        // The task's HTTP source is being set up: the peer is offered again at a later pass.
        WriteLog(3, "CacheOnePeer %u:%u!\n", address, static_cast<unsigned>(port));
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
    PeerKey held;
    if (idTail && tasks->GetPeerKeyById(hash, idTail, &held)) {
        // A peer is known once; only its address in the local network replaces a public one.
        if (!IsPrivateIp(address) || IsPrivateIp(held.address)) return -1;
        in_addr lan{address}, wan{held.address};
        // Copied into a string first because inet_ntoa uses one static buffer, which the second
        // call in the log line overwrites.
        std::string lanText = inet_ntoa(lan);
        WriteLog(3, "Vexopeer:Lan ip %s replaces public ip %s\n", lanText.c_str(), inet_ntoa(wan));
        _KEY old;
        old.ip = held.address;
        old.port = held.port;
        old.id = static_cast<int32_t>(held.link);
        // The public link goes before the local one is opened, so the task does not hold two links
        // to the same peer id.
        m_handle->Drop(old);
    }
    // The "protocol" setting 2 links every reported peer with the own protocol carried in HTTP.
    if (GetEngineConfig().protocol == 2) peerType = 2;
    return openOwnPeer(hash, idTail, address, port, udpFlag, peerType, accFlag);
}

// Builds the 20-byte peer id from the peer type and the reported tail, then opens the link. The
// type is checked before it is used as an index into the digits.
int CMsgPool::openOwnPeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                          int udpFlag, int peerType, int accFlag) {
    static const char* const kDigits[] = {"0000", "0054", "0057", "0058"};
    if (!idTail || peerType < 0) return -1;
    // A type without client-number digits and framing is a link that cannot start: nothing is left of it.
    if (peerType > 3) return 0;
    uint8_t id[20];
    memcpy(id, "VEXO", 4);
    // The id is 4 bytes of name, 4 digits and 12 bytes of tail: type 2 gives VEXO0057 followed by
    // the tail.
    memcpy(id + 4, kDigits[peerType], 4);
    memcpy(id + 8, idTail, 12);
    return OpenPeer(hash, id, address, port, udpFlag, peerType, accFlag);
}

// Works in four steps: get a descriptor, register the link, add the peer to the task, start the
// link in the dispatch layer. A step that fails undoes those before it, so a new step needs its
// undo in the later failure branches too. The result 0 also covers a link that could not be
// started; -1 means bad arguments, a registered key or a peer the task refused.
int CMsgPool::OpenPeer(const uint8_t hash[20], const uint8_t id[20], uint32_t address, uint16_t port, int udpFlag,
                       int peerType, int accFlag) {
    // The peer type picks the framing for TCP links only; links over UDP are always started as
    // DISPATCH_BT.
    static const int kDispatchOfType[] = {DISPATCH_BT, DISPATCH_BT, DISPATCH_VEXO_HTTP, DISPATCH_VEXO};
    CTaskMgr* tasks = Tasks();
    CDispatchMgr* dispatch = CDispatchMgr::Get();
    if (!dispatch || !id || peerType < 0 || peerType > 3) return -1;
    bool overUdp = udpFlag != 0 || g_udpOnly.load() != 0;
    int kind = overUdp ? LINK_TUDP : LINK_TCP;
    int descriptor = -1;
    if (overUdp) {
        ITrackerAgent* tracker = CTrackerInterface::Instance();
        // UDP links share the tracker agent's socket. That is why the failure branches close the
        // descriptor for TCP only: closing it here would cut off the tracker and the other UDP
        // links.
        descriptor = tracker ? tracker->GetSocket() : -1;
    } else {
        descriptor = dispatch->CreateSock(LINK_TCP, address, port);
    }
    if (descriptor < 0) return 0;
    char text[16];
    IpToString(address, text);
    if (overUdp)
        WriteLog(3, "udp__%s:%u\n", text, static_cast<unsigned>(ntohs(port)));
    else
        WriteLog(3, "tcp__%s:%u,%u\n", text, static_cast<unsigned>(ntohs(port)), static_cast<unsigned>(descriptor));
    _KEY key;
    key.ip = address;
    key.port = port;
    key.id = descriptor;
    // Registered before the link is started, so that the first message can already be matched to
    // its task.
    if (!InsertKeyHash(key, hash)) {
        if (!overUdp) CNetworkInterface::Instance()->CloseSock(descriptor);
        return -1;
    }
    PeerKey peer = PeerKeyOf(key);
    if (tasks->AddPeer(hash, peer, address, port, true, static_cast<uint8_t>(overUdp ? udpFlag : 0),
                       static_cast<uint8_t>(kind), id, accFlag != 0) != 0) {
        DelKey(key);
        if (!overUdp) CNetworkInterface::Instance()->CloseSock(descriptor);
        return -1;
    }
    // A peer reported for TCP but linked over UDP ("udponly") counts as directly reachable (NAT type 1):
    // for NAT type 0 the reliable UDP layer starts no link.
    int started = overUdp ? dispatch->AddTudpSock(DISPATCH_BT, key, udpFlag ? udpFlag : 1, hash, id)
                          : dispatch->AddTcpSock(kDispatchOfType[peerType], key);
    if (started != 1) {
        tasks->DelPeer(hash, peer);
        DelKey(key);
        if (overUdp) {
            // Ends the link by its key and not by its descriptor, which is the shared socket.
            dispatch->CloseSock(key);
        } else {
            CNetworkInterface::Instance()->CloseSock(descriptor);
        }
        return 0;
    }
    if (accFlag) OnAccServerLink(hash, true);
    return 0;
}

// Handles one cache server answer per call, so about one a second from the timer. An answer that
// does not parse or carries a result other than 0 is dropped.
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
    // Task, type and URL together identify an item. Adding it again only resets the one in the
    // list, so a tracker is not announced to twice per period for the same task.
    for (TRACKITEM& existing : m_tracks) {
        if (existing.hash == item.hash && existing.type == item.type && existing.url == item.url) {
            WriteLog(4, "AddTrack_Exist:%s\n", item.url.c_str());
            existing.Reset(VexoGetTickCount());
            return;
        }
    }
    WriteLog(4, "AddTrack:%s\n", item.url.c_str());
    m_tracks.push_back(item);
    m_tracks.back().Reset(VexoGetTickCount());
}

void CMsgPool::AddBtTrack(const uint8_t hash[20], const char* url) {
    if (!hash || !url || !*url) return;
    TRACKITEM item;
    item.hash = ToPoolHash(hash);
    item.url = url;  // kept whole: a cut URL names another path
    item.type = TRACKITEM::kBitTorrent;
    AddTrack(item);
}

void CMsgPool::AddVexoTrack(const uint8_t hash[20], int loaded, int second, int play) {
    if (!hash) return;
    TRACKITEM item;
    item.hash = ToPoolHash(hash);
    item.url = OWN_TRACKER_URL;
    item.type = TRACKITEM::kOwn;
    item.mode = play;
    // The cache servers and the acceleration tracker are asked only for play 1 with the other two
    // values at 0; the tracker item is added in each case.
    if (loaded == 0 && second == 0 && play == 1) {
        SendCacheQuery(hash);
        if (CAccTrackInterface::Instance()) CAccTrack::Instance()->Accelerate(hash);
    }
    AddTrack(item);
}

void CMsgPool::ActiveAllTrack() {
    CEngineAutoLock guard(&m_trackLock);
    uint32_t now = VexoGetTickCount();
    for (TRACKITEM& item : m_tracks) {
        item.Reset(now);
        WriteLog(3, "ActiveAllTrack:%s\n", item.url.c_str());
    }
}

void CMsgPool::ActiveOneTrack(const uint8_t hash[20]) {
    PoolHash task = ToPoolHash(hash);
    uint32_t now = VexoGetTickCount();
    CEngineAutoLock guard(&m_trackLock);
    for (TRACKITEM& item : m_tracks) {
        if (item.hash != task) continue;
        item.Reset(now);
        WriteLog(3, "ActiveOneTrack:%s\n", item.url.c_str());
    }
}

bool CMsgPool::SetTrackDone(const uint8_t hash[20], const std::string& url, int type) {
    PoolHash task = ToPoolHash(hash);
    CEngineAutoLock guard(&m_trackLock);
    for (TRACKITEM& item : m_tracks) {
        if (item.hash == task && item.url == url && item.type == type) {
            // The item stays in the list but moves to the kTrackEnoughPeriodMs schedule, on which
            // it uses up no retries.
            item.enough = 1;
            return true;
        }
    }
    return false;
}

// An item remembers the key of its latest link only, so the key of an earlier announce finds
// nothing.
bool CMsgPool::GetTrackUrl(const _KEY& key, std::string* out) {
    CEngineAutoLock guard(&m_trackLock);
    for (const TRACKITEM& item : m_tracks) {
        if (item.type == TRACKITEM::kBitTorrent && item.key == key) {
            if (out) *out = item.url;
            return true;
        }
    }
    return false;
}

// Runs once a second and goes through the items in stages: is it due, is the task still
// downloading, does it lack peers. Only an item that passes them all is announced. The tracker
// lock is held for the whole walk because items are erased on the way.
void CMsgPool::TrackRequest() {
    if (!g_bNetworkRunning.load() || !g_bEngineRunning.load()) return;
    CTaskMgr* tasks = Tasks();
    if (!tasks) return;
    CEngineAutoLock guard(&m_trackLock);
    for (auto it = m_tracks.begin(); it != m_tracks.end();) {
        TRACKITEM& item = *it;
        uint32_t now = VexoGetTickCount();
        uint32_t age = now - item.last;
        if (!item.enough) {
            if (age < kTrackPeriodMs) {
                ++it;
                continue;
            }
            // An item with 3 retries is due three times and is removed at the fourth. The own
            // tracker is exempt and is asked without end. The retry is used up even if the task
            // turns out not to be running.
            if (item.retries > 0) {
                --item.retries;
            } else if (item.type != TRACKITEM::kOwn) {
                it = m_tracks.erase(it);
                continue;
            }
        } else if (age < kTrackEnoughPeriodMs) {
            ++it;
            continue;
        }
        // Stamped before the checks below, so an item skipped there waits a full period and is not
        // looked at again each second.
        item.last = now;
        if (item.type != TRACKITEM::kOwn && item.type != TRACKITEM::kBitTorrent) {
            ++it;
            continue;
        }
        const uint8_t* hash = item.hash.data();
        // A deleted or finished task needs no more peers, so its items leave the list here.
        if (!tasks->HasTask(hash) || tasks->IsTaskComplete(hash) == 1) {
            it = m_tracks.erase(it);
            continue;
        }
        if (tasks->GetTaskStatus(hash) != 1) {
            ++it;
            continue;
        }
        uint32_t peers = tasks->GetPeerCount(hash);
        // Both rates are brought to KB/s, the unit of the limit they are compared with.
        uint32_t rate = GetDownloadRate() / 1024 + GetAccDownloadRate() / 1024;
        uint32_t limit = m_downLimit.load();
        uint32_t threshold = 50;
        if (limit) {
            // With a limit of 100 KB/s, more than 90 KB/s from at least 4 peers is enough, and so
            // are more than 20 peers at any speed. Without a limit the bounds are 160 KB/s and 50
            // peers.
            if (limit * 90 / 100 < rate && peers > 3) {
                item.enough = 1;
                ++it;
                continue;
            }
            threshold = limit / 5;
        } else if (rate > 160 && peers > 3) {
            item.enough = 1;
            ++it;
            continue;
        }
        // Task type 2 replaces the peer bound worked out above with 200, whatever the limit; the
        // speed tests before it still apply.
        if (tasks->GetTaskType(hash) == 2) threshold = 200;
        if (peers > threshold) {
            item.enough = 1;
            ++it;
            continue;
        }
        if (item.type == TRACKITEM::kOwn) {
            if (CLanSearchInterface::Instance()) CLanSearch::Instance()->Search(hash);
            m_trackHandle->RequestOwnPeers(hash);
            ++it;
            continue;
        }
        // False ends the pass. The items behind this one keep their old stamp and are looked at
        // again in the next second.
        if (!announceBt(item)) break;
        ++it;
    }
}

namespace {

constexpr int kTrackerAnnouncing = 1;
constexpr int kTrackerAnswered = 2;
constexpr int kTrackerFailed = 3;

std::string HashText(const uint8_t hash[20]) { return std::string(reinterpret_cast<const char*>(hash), 20); }

}  // namespace

// Called with the tracker lock held or not: the states have the tracker lock (a recursive engine lock).
// A tracker keeps the outcome of its last announce while it is asked again: one that never answers stays
// failing instead of looking like one that has not been asked yet.
void CMsgPool::NoteTrackerAnnounce(const uint8_t hash[20], const std::string& url) {
    CEngineAutoLock guard(&m_trackLock);
    // The map creates a 0 entry for a tracker not asked before, so only a first announce sets the
    // announcing state.
    int& state = m_trackerStates[{HashText(hash), url}];
    if (state == 0) state = kTrackerAnnouncing;
}

void CMsgPool::NoteTrackerAnswer(const _KEY& key) {
    uint8_t hash[20];
    std::string url;
    // The task and URL are found through the link, so the answer has to be noted before the key is
    // removed from the registry.
    if (!GetHashByKey(key, hash) || !GetTrackUrl(key, &url)) return;
    CEngineAutoLock guard(&m_trackLock);
    m_trackerStates[{HashText(hash), url}] = kTrackerAnswered;
}

void CMsgPool::NoteTrackerFailure(const uint8_t hash[20], const std::string& url, const std::string& reason) {
    WriteLog(1, "tracker %s of task %s failed: %s\n", url.c_str(), HashToHex(hash).c_str(), reason.c_str());
    CEngineAutoLock guard(&m_trackLock);
    m_trackerStates[{HashText(hash), url}] = kTrackerFailed;
}

void CMsgPool::NoteTrackerLinkFailure(const _KEY& key, const char* reason) {
    uint8_t hash[20];
    std::string url;
    // A link whose answer was taken is no longer registered: its close is no failure.
    if (!IsKeyExist(key) || !GetHashByKey(key, hash) || !GetTrackUrl(key, &url)) return;
    NoteTrackerFailure(hash, url, reason);
}

// The map is sorted by task and then URL, so the task's entries lie together and the empty URL
// finds the first. One answered tracker is enough for "ok"; otherwise one still announcing
// outweighs any number that failed.
std::string CMsgPool::TrackerState(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_trackLock);
    const std::string task = HashText(hash);
    bool any = false, announcing = false;
    for (auto it = m_trackerStates.lower_bound({task, std::string()}); it != m_trackerStates.end() && it->first.first == task;
         ++it) {
        any = true;
        if (it->second == kTrackerAnswered) return "ok";
        if (it->second == kTrackerAnnouncing) announcing = true;
    }
    if (!any) return "none";
    return announcing ? "announcing" : "failing";
}

namespace {

enum class HostLookup { kFound, kPending, kFailed };

// The address of a tracker's host. A literal address needs no look-up; a name is asked of the host-name
// cache, which answers 0 once for a name it could not resolve. Address 0 (0.0.0.0, this machine) is never
// a tracker's: a name that does not resolve is a failed announce, not one sent to whatever listens here.
// A name not known yet is queued again at every look: the cache hands a failure to the first that asks
// and forgets it, so a tracker sharing the name with another would otherwise wait for an answer that
// never comes.
HostLookup LookUpHost(const std::string& host, uint32_t* address) {
    in_addr literal{};
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1) {
        *address = literal.s_addr;
        return *address != 0 ? HostLookup::kFound : HostLookup::kFailed;
    }
    IDNSCache* dns = CDNSCacheInterface::Instance();
    if (!dns) return HostLookup::kFailed;
    if (dns->FindHost(host.c_str(), address) != 0) {
        dns->AddHost(host.c_str());
        return HostLookup::kPending;
    }
    return *address != 0 ? HostLookup::kFound : HostLookup::kFailed;
}

}  // namespace

// True lets TrackRequest go on to the next item, even if this announce could not be made; false
// stops the pass. A URL that does not parse is passed over.
bool CMsgPool::announceBt(TRACKITEM& item) {
    WriteLog(4, "add bt track req:%s\n", item.url.c_str());
    BtTrackerUrl url;
    if (!ParseBtTrackerUrl(item.url, &url)) return true;
    // An announce still in flight from the last period is given up: that tracker did not answer.
    if (item.key.id >= 0 && IsKeyExist(item.key)) {
        // The link is closed first and the failure recorded by task and URL, which does not depend
        // on the key that has just been removed.
        CloseKey(item.key);
        NoteTrackerFailure(item.hash.data(), item.url, "no answer to the last announce");
    }
    NoteTrackerAnnounce(item.hash.data(), item.url);
    uint32_t address = 0;
    HostLookup found = LookUpHost(url.host, &address);
    item.resolving = found == HostLookup::kPending;
    switch (found) {
        case HostLookup::kFound:
            return openTrackerLink(item, url, address);
        case HostLookup::kPending:
            // The name is resolved on the cache's thread; the timer looks again every kDnsRetryMs and
            // announces once it is known, while this pass goes on to the other trackers.
            if (!m_awaitingHosts.exchange(true)) m_hostLookAt.store(VexoGetTickCount());
            return true;
        case HostLookup::kFailed:
            NoteTrackerFailure(item.hash.data(), item.url, "the host name " + url.host + " does not resolve");
            return true;
    }
    return true;
}

// Looks again at the items whose host name was unknown. The waiting flag is worked out afresh, so
// the timer stops calling once no name is pending. The lock is kept until the flag is stored,
// because announceBt sets it under the same lock and its request would otherwise be lost.
void CMsgPool::AnnounceResolvedTrackers() {
    CTaskMgr* tasks = Tasks();
    CEngineAutoLock guard(&m_trackLock);
    bool waiting = false;
    for (TRACKITEM& item : m_tracks) {
        if (!item.resolving) continue;
        BtTrackerUrl url;
        uint32_t address = 0;
        HostLookup found =
            ParseBtTrackerUrl(item.url, &url) ? LookUpHost(url.host, &address) : HostLookup::kFailed;
        if (found == HostLookup::kPending) {
            waiting = true;
            continue;
        }
        item.resolving = false;
        if (found == HostLookup::kFailed) {
            NoteTrackerFailure(item.hash.data(), item.url, "the host name " + url.host + " does not resolve");
        } else if (tasks && tasks->GetTaskStatus(item.hash.data()) == 1) {
            openTrackerLink(item, url, address);
        }
    }
    m_awaitingHosts.store(waiting);
}

bool CMsgPool::openTrackerLink(TRACKITEM& item, const BtTrackerUrl& url, uint32_t address) {
    CDispatchMgr* dispatch = CDispatchMgr::Get();
    if (!dispatch) return false;
    bool udp = item.url.find("udp:") != std::string::npos;
    int descriptor = dispatch->CreateSock(udp ? LINK_UDP : LINK_TCP, address, htons(url.port));
    if (descriptor < 0) return true;
    _KEY key;
    key.ip = address;
    key.port = htons(url.port);
    key.id = descriptor;
    item.key = key;
    // The tracker lock is held here while the registry takes its own locks, so nothing may take
    // the tracker lock while holding a registry lock. On failure the dispatch layer does not know
    // the socket yet, so it is closed directly.
    if (!InsertKeyHash(key, item.hash.data())) {
        CNetworkInterface::Instance()->CloseSock(descriptor);
        return false;
    }
    int started = udp ? dispatch->AddUdpSock(DISPATCH_BT_UDP_TRACK, key) : dispatch->AddTcpSock(DISPATCH_BT_HTTP_TRACK, key);
    if (started != 1) {
        // The dispatch layer's close ends the socket and frees its number: it is closed once only.
        DelKey(key);
        dispatch->CloseSock(key);
    }
    return true;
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
    ShareTask(hash);
    return 0;
}

void CMsgPool::ShareTask(const uint8_t hash[20]) { sendShareRequest(hash, TRACKER_CMD_SHARE); }

void CMsgPool::UnshareTask(const uint8_t hash[20]) { sendShareRequest(hash, TRACKER_CMD_UNSHARE); }

void CMsgPool::sendShareRequest(const uint8_t hash[20], uint16_t command) {
    ITrackerAgent* tracker = CTrackerInterface::Instance();
    if (!tracker || !hash) return;
    // A header of 28 bytes and the task hash of 20.
    uint8_t packet[48];
    BuildTrackerHeader(packet, sizeof packet, command);
    memcpy(packet + 28, hash, 20);
    tracker->SendRequest(packet, sizeof packet, 0);
}

int CMsgPool::SearchAccelerateHash(const uint8_t hash[20]) {
    if (!hash) return 0;
    return CVIPACCTracker::Instance()->AddSearchRequest(hash);
}

bool CMsgPool::IsTaskAccEnabled(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_accLock);
    return m_accTasks.count(ToPoolHash(hash)) != 0;
}

// Stops the task's HTTP transfers and acceleration but leaves its peer links open and registered,
// so ActiveOneTask can go on with them.
void CMsgPool::PauseOneTask(const uint8_t hash[20]) {
    if (!hash) return;
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->ResetHash(hash);
    EnableTaskAcc(hash, false);
}

void CMsgPool::PauseOtherTask(const uint8_t hash[20]) {
    if (!hash) return;
    // For a task that is already complete the others are left running.
    if (CTaskMgr* tasks = Tasks(); tasks && tasks->IsTaskComplete(hash) == 1) return;
    // The hashes are copied so that the pausing happens without the registry lock. A task with no
    // registered link is not in the map and is not paused.
    std::vector<PoolHash> others;
    {
        CEngineAutoLock guard(&m_taskLock);
        for (const auto& entry : m_taskKeys) {
            if (memcmp(entry.first.data(), hash, 20) != 0) others.push_back(entry.first);
        }
    }
    for (const PoolHash& other : others) PauseOneTask(other.data());
    ActiveOneTask(hash);
}

void CMsgPool::ActiveOneTask(const uint8_t hash[20]) {
    if (!hash) return;
    // Each link is asked for up to two blocks to get the flow going again; a link refused for now
    // enters the retry set.
    for (const _KEY& key : KeysOfTask(hash)) m_handle->RequestMore(key, 2);
    // The task's tracker items are announced at the next pass.
    ActiveOneTrack(hash);
}

// The task's links leave both maps before they are closed, so late messages from them no longer
// find the task. Speed samples, tracker items, the share on the tracker and HTTP transfers follow.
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
    CSpeedCounter* counter = CSpeedCounter::Instance();
    // Settles the task's download samples now, so its bytes leave the speed windows at once and do
    // not count on in the rates for up to ten seconds. Peers and acceleration servers need
    // separate calls because their samples are taken back by different functions.
    counter->RemoveByHash(hash, PeerSampleExpired);
    counter->RemoveByHash(hash, AccServerSampleExpired);
    DelTrack(hash);
    UnshareTask(hash);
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

void CMsgPool::ActiveAllTask() {
    std::vector<PoolHash> all;
    {
        CEngineAutoLock guard(&m_taskLock);
        for (const auto& entry : m_taskKeys) all.push_back(entry.first);
    }
    for (const PoolHash& task : all) {
        for (const _KEY& key : KeysOfTask(task.data())) m_handle->RequestMore(key, 2);
    }
    ActiveAllTrack();
}

// Periodic work.

bool CMsgPool::due(Stamp stamp, uint32_t now) {
    // The stamp moves to the present tick, not by one period, so missed periods are not made up.
    // With a period of 1000 and a stamp of 0, a tick at 1040 runs the job and the next is due from
    // 2040.
    if (now - m_stamps[stamp].load() < wait(stamp)) return false;
    m_stamps[stamp].store(now);
    return true;
}

void CMsgPool::job(const char* name) {
    if (m_recorder) m_recorder(name);
}

// The jobs run one after another on the timer thread, so a slow one delays those behind it. They
// are compared against one tick read at the start.
void CMsgPool::OnTimer() {
    uint32_t now = VexoGetTickCount();
    if (due(k500, now)) {
        job("statistic");
        CStatistic::Instance()->Process(0);
    }
    if (due(k1000, now)) {
        job("second");
        TrackRequest();
        CheckTimeoutReq();
        cacheServerPeers();
        SetSpeedLimitLevel(g_speedlimit.load());
        UpdateDownloadLimit();
        UpdateUploadLimit();
        GetDownloadRate();
        GetUploadRate();
        processCachedPeers();
        processKeyTime();
    }
    if (m_awaitingHosts.load() && now - m_hostLookAt.load() >= kDnsRetryMs) {
        m_hostLookAt.store(now);
        job("hosts");
        AnnounceResolvedTrackers();
    }
    if (due(k5000, now)) {
        job("5000");
        m_handle->SendKeepAlives();
    }
    if (due(k3000, now)) {
        job("speed");
        CSpeedCounter::Instance()->Expire();
        if (CTaskMgr* tasks = Tasks()) tasks->CheckPieceTimeouts();
    }
    if (due(k60000, now)) job("60000");
    if (due(k300000, now)) {
        job("nat");
        refreshNatAndUpnp();
    }
    if (due(k1800000, now)) {
        job("report");
        CStatistic::Instance()->Report(m_downRate.load(), m_upRate.load());
    }
    if (due(k200, now)) {
        job("acceleration");
        // The acceleration tracker's receive waits up to its socket's 50 ms for the answer to a send.
        if (CAccTrackInterface::Instance()) CAccTrack::Instance()->Process();
        if (CLanSearchInterface::Instance()) CLanSearch::Instance()->Process(0);
        ProcessAccReply();
        AccRequest();
    }
    if (due(k30000, now)) {
        job("accstatus");
        CheckAccStatus();
    }
}

void CMsgPool::refreshNatAndUpnp() {
    ITrackerAgent* tracker = CTrackerInterface::Instance();
    uint32_t local = g_uHostIP.load();
    int before = g_NATtype.load();
    IUpnp* upnp = CUpnpInterface::Instance();
    // The mapping is tried only for a private address with a UPnP client. When it succeeds the NAT
    // type is measured again, and a changed type is reported by a new login.
    if (IsPrivateIp(local) && upnp && upnp->StartPortMapping(g_listenPort.load(), g_listenPort.load()) == 0) {
        if (DetectNatType() != before && tracker) tracker->Login();
    } else if (g_udpOnly.load() || !IsPrivateIp(local)) {
        // A public address is reachable as it is. A private one whose mapping failed keeps the type the NAT
        // test measured: calling it open would send peers to an address they cannot reach.
        int type = g_udpOnly.load() ? 1 : 0;
        if (type != before) {
            g_NATtype.store(type);
            if (tracker) tracker->Login();
        }
    }
    constexpr uint32_t kLoopback = 0x0100007Fu;
    // No usable address was known at the start, either 0 or loopback, the latter in network order
    // as a little-endian machine reads it. A fresh address is stored and reported; its port
    // mapping is tried at the next run, since the attempt above used the old value.
    if (local == 0 || local == kLoopback) {
        uint32_t fresh = GetLocalIp();
        if (fresh != 0 && fresh != kLoopback) {
            g_uHostIP.store(fresh);
            if (upnp) upnp->Init(fresh, "VexoPlayer", 0);
            if (tracker) tracker->Login();
        }
    }
}
