#pragma once

// The message pool: the engine's switchboard. It keeps which link belongs to which task, the per-task
// tracker items, the byte windows behind the rate figures, paces rate-limited traffic, and runs the
// engine's periodic work on one timer thread: statistics, request time-outs and retries, cache-server
// answers, the acceleration client and the local-network search. Tracker replies are drained from the own
// tracker agent on a thread of their own.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <functional>
#include <memory>

#include "p2p/core/EngineLock.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/pool/MsgHandlerHost.h"
#include "p2p/net/thread/Fragment.h"

using PoolHash = std::array<uint8_t, 20>;
PoolHash ToPoolHash(const uint8_t hash[20]);

struct TIMEOUTREQ {
    _KEY key;
    uint32_t flag = 0;  // 1: ask the link again after the wait
    uint32_t time = 0;
};

struct POOLPEER {
    PoolHash hash{};
    uint8_t idTail[12] = {0};
    uint32_t address = 0;
    uint16_t port = 0;
    uint8_t peerType = 0;
    uint8_t skip = 0;
    uint32_t accFlag = 0;
};

// One tracker of a task: the own tracker (type 1) or a BitTorrent tracker URL (type 2). Equal items
// have the same hash, URL and type.
struct TRACKITEM {
    static constexpr int kOwn = 1;
    static constexpr int kBitTorrent = 2;

    _KEY key;  // the announce link in flight (BitTorrent trackers)
    PoolHash hash{};
    std::string url;
    uint32_t last = 0;  // tick of the last announce
    int type = kOwn;
    uint8_t enough = 0;   // the task is well supplied: announce less often
    uint8_t retries = 0;  // announces still allowed without an answer
    bool resolving = false;  // the announce waits for the host name's address
    int mode = 0;

    // Announces again at the next pass: the last announce is made a whole period old. A last of 0 would
    // not be due in the 32-bit tick's first 80 s, nor in the 80 s after each wrap.
    void Reset(uint32_t now) {
        last = now - 80000;
        enough = 0;
        retries = type == kOwn ? 1 : 3;
    }
};

// A task's acceleration through the directory: its status and the server the directory named.
enum AccStatus { kAccNone = 0, kAccConnected = 1, kAccDropped = 2, kAccKnown = 3, kAccSearching = 4, kAccNoServer = 5 };
struct AccRecord {
    int status = kAccNone;
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
    uint8_t nat = 0;
    uint8_t peerId[20] = {0};
    int64_t answerTime = 0;  // seconds
    int64_t searchTime = 0;  // seconds
    bool found = false;
};

class CMsgHandle;
class CTrackHandle;
struct BtTrackerUrl;
struct _HASHDATA;

class CMsgPool : public IMsgPool, public IMsgHandlerHost {
public:
    static constexpr uint32_t kTrackPeriodMs = 80000;
    static constexpr uint32_t kTrackEnoughPeriodMs = 120000;
    // How often the timer looks again for the address of a tracker name being resolved.
    static constexpr uint32_t kDnsRetryMs = 300;
    static constexpr uint32_t kBlockSize = 16397;
    static constexpr int64_t kAccAnswerLifetimeS = 1800;
    static constexpr int64_t kAccSearchRetryS = 25;
    static constexpr uint32_t kTimeoutReqMs = 5001;
    static constexpr uint32_t kKeyTimeMs = 3001;
    static constexpr uint32_t kQueuedItemMs = 4000;

    // Installs the pool as the engine's message pool (CMsgPoolInterface).
    static void Install();
    // The running pool as this class, or null.
    static CMsgPool* Get();

    CMsgPool();
    ~CMsgPool() override;
    CMsgPool(const CMsgPool&) = delete;
    CMsgPool& operator=(const CMsgPool&) = delete;

    // Threads. Start answers 0 when the pool already runs.
    int Start();
    void Run() override { Start(); }
    void Stop() override;
    bool IsRunning() const { return !m_stop.load(); }

    // The link registry.
    int InsertKeyHash(const _KEY& key, const uint8_t hash[20]) override;
    void DelKey(const _KEY& key) override;
    void CloseKey(const _KEY& key);
    bool IsKeyExist(const _KEY& key) override;
    // Copies the task of a registered key; false (nothing created) for an unknown key.
    bool GetHashByKey(const _KEY& key, uint8_t out[20]) override;
    // The task hash stored for the key; an unknown key gets an all-zero entry in the key map (the
    // task-link map is not changed). The address stays valid until the key leaves the map.
    const uint8_t* GetKeyHash(const _KEY& key);
    size_t KeyCountOfTask(const uint8_t hash[20]);
    // A set of task hashes kept for callers: 1 when added, 0 when already present.
    int InsertHash(const uint8_t hash[20]);
    bool IsHashExist(const uint8_t hash[20]);
    std::vector<_KEY> KeysOfTask(const uint8_t hash[20]) override;
    CMsgHandle* GetMsgHandle() { return m_handle.get(); }
    CTrackHandle* GetTrackHandle() { return m_trackHandle.get(); }
    void RouteTrackerLinkMsg(const _DATA& message, const uint8_t* bytes, uint32_t total) override;
    // Routes one message of a peer or tracker link under the global dispatch lock.
    void ProcessP2pMsg(const _DATA& message);
    void StopAllKeys() override;

    // Byte windows: the bytes of the last ten seconds (the speed window hands expired samples back
    // negated) and the totals, which only grow.
    void AddDownloaded(int32_t bytes) override;
    void AddUploaded(int32_t bytes) override;
    void AddAccDownloaded(int32_t bytes) override;
    uint32_t GetDownloadRate();
    uint32_t GetUploadRate();
    uint32_t GetAccDownloadRate();
    uint64_t GetTotalDownloaded() override { return m_downTotal.load(); }
    uint64_t GetTotalUploaded() override { return m_upTotal.load(); }
    uint64_t GetTotalAccDownloaded() { return m_accTotal.load(); }
    uint32_t GetUploadSpeed() override { return GetUploadRate(); }
    uint32_t GetDownloadSpeed() override { return GetDownloadRate(); }

    // Rate limits (KB/s, 0 none) and pacing.
    void SetLimits(uint32_t downloadKBps, uint32_t uploadKBps);
    uint32_t GetDownloadLimit() const { return m_downLimit.load(); }
    uint32_t GetUploadLimit() const { return m_upLimit.load(); }
    bool HasDownloadLimit() const { return m_downLimit.load() != 0; }
    bool HasUploadLimit() const { return m_upLimit.load() != 0; }
    bool IsDownloadLimitOn() const { return HasDownloadLimit(); }
    bool IsUploadLimitOn() const { return HasUploadLimit(); }
    // Upload setting 1: every request from a peer is answered with a reqtimeout.
    bool IsUploadRefused();
    bool IsDownloadSettingTwo();
    uint32_t DownloadInterval() const { return m_downInterval.load(); }
    uint32_t UploadInterval() const { return m_upInterval.load(); }
    void UpdateDownloadLimit();
    void UpdateUploadLimit();
    int IsDownloadWait();
    int IsUploadWait();
    void NextDownloadTime(uint32_t bytes);
    void NextUploadTime(uint32_t bytes);
    int IsDownloadLimited(const uint8_t hash[20]) override;
    int IsUploadLimited(const uint8_t hash[20]) override;
    bool IsAutoDownloadLimit() override;
    bool IsAutoUploadLimit() override;
    // One queued item of the rate-limit layer, released by the pacing (the item's data stays the caller's).
    void ProcessDownloadLimitMsg(_HASHDATA& item);
    void ProcessUploadLimitMsg(_HASHDATA& item);
    // The speed-limit level -2 holds while an acceleration range is fetched; the level before it comes back
    // when the range ends.
    void HoldSpeedLimitForRange() override;
    void RestoreSpeedLimitAfterRange() override;
    // One pass of the pacing thread's work: the two queues and one result of the HTTP agent. True while
    // work is left for a later pass (a queued request, or a result just taken that others may follow).
    bool RoutinePass();
    void AddTimeoutCredit() override { m_timeoutCredit.fetch_add(1); }

    // Time-outs, retries and reported peers.
    void AddTimeoutReq(const _KEY& key, uint32_t flag) override;
    void CheckTimeoutReq();
    // Makes the NAT and UPnP refresh due at the timer's next tick.
    void ResetNatTimer();
    size_t TimeoutReqCount();
    void AddKeyTime(const _KEY& key) override;
    size_t KeyTimeCount();
    void CachePeer(const POOLPEER& peer);
    size_t CachedPeerCount();

    // Trackers.
    void AddBtTrack(const uint8_t hash[20], const char* url) override;  // a BitTorrent tracker
    void AddVexoTrack(const uint8_t hash[20], int loaded, int second, int play) override;  // the own tracker
    void AddTrack(const TRACKITEM& item);
    void DelTrack(const uint8_t hash[20]);
    std::list<TRACKITEM> Tracks();
    void ActiveAllTrack() override;
    void ActiveOneTrack(const uint8_t hash[20]) override;
    bool SetTrackDone(const uint8_t hash[20], const std::string& url, int type) override;
    bool GetTrackUrl(const _KEY& key, std::string* out) override;

    // What a task's BitTorrent trackers last did: "none" (it has none), "announcing" (no answer yet),
    // "ok" (one answered its last announce) or "failing" (every one failed: refused, unknown host, no
    // answer). Failures are logged with their reason.
    std::string TrackerState(const uint8_t hash[20]);
    void NoteTrackerAnnounce(const uint8_t hash[20], const std::string& url);
    void NoteTrackerAnswer(const _KEY& key) override;
    void NoteTrackerFailure(const uint8_t hash[20], const std::string& url, const std::string& reason);
    // A tracker link that ended or failed to connect before its announce was answered.
    void NoteTrackerLinkFailure(const _KEY& key, const char* reason) override;
    // The announces that are due (once a second).
    void TrackRequest();
    // Announces to the trackers whose host names were resolved since the last look (every kDnsRetryMs while
    // a name is being resolved); a name that did not resolve is that announce's failure.
    void AnnounceResolvedTrackers();

    // Task control.
    // Tells the own tracker that this peer holds the whole task (a share request); 0. The task manager
    // calls it under its table lock, so it takes no lock but the tracker agent's request queue.
    int NotifyTaskComplete(const uint8_t hash[20]) override;
    // Asks the own tracker to list this peer as a source of the task.
    void ShareTask(const uint8_t hash[20]) override;
    // Asks the own tracker to stop listing this peer as a source of the task.
    void UnshareTask(const uint8_t hash[20]);
    void PauseOneTask(const uint8_t hash[20]) override;
    void PauseOtherTask(const uint8_t hash[20]) override;
    void ActiveOneTask(const uint8_t hash[20]) override;
    void DelOneTask(const uint8_t hash[20]) override;
    void PauseAllTask() override;
    void ActiveAllTask() override;
    void EnableTaskAcc(const uint8_t hash[20], bool on) override;
    int SearchAccelerateHash(const uint8_t hash[20]) override;
    bool IsTaskAccEnabled(const uint8_t hash[20]) override;
    AccRecord GetAccRecord(const uint8_t hash[20]);
    void SetAccRecord(const uint8_t hash[20], const AccRecord& record);
    // The task's acceleration server link came up (a peer with the acceleration flag) or went down.
    void OnAccServerLink(const uint8_t hash[20], bool up) override;
    // Timer jobs: one directory reply (200 ms), the acceleration set's check (30 s).
    void ProcessAccReply();
    // Takes one answer of the HTTP acceleration tracker and fetches the window ahead of the play position
    // from the server it names.
    void AccRequest();
    void CheckAccStatus();
    // Drops the links of every other incomplete task.
    void StopOtherTaskKeys(const uint8_t hash[20]);
    // Opens a link to an own peer with its whole id: over reliable UDP when udpFlag (the peer's NAT type)
    // is set or only UDP is used, else over TCP framed as its peer type (0 to 3) asks. 0 when started or
    // when the link could not be made, -1 when refused.
    int OpenPeer(const uint8_t hash[20], const uint8_t id[20], uint32_t address, uint16_t port, int udpFlag,
                 int peerType, int accFlag) override;
    int CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                     int udpFlag, int peerType, int accFlag) override;

    // The periodic work; the timer thread calls it every 50 ms. Public for tests on the
    // virtual clock.
    void OnTimer();
    // Waits until the socket (tudp: reliable UDP) event queue holds an event, the pool stops or the time has
    // passed; true when an event is queued. Public for tests.
    bool WaitForLinkEvents(bool tudp, uint32_t milliseconds);
    // Names of the jobs run, in order, when a recorder is set (tests).
    void SetJobRecorder(std::function<void(const char* job)> recorder) { m_recorder = std::move(recorder); }

private:
    enum Stamp { k500, k1000, k5000, k3000, k60000, k300000, k1800000, k200, k30000, kStampCount };
    // Each job's period; the NAT refresh waits strictly more than its period.
    static constexpr uint32_t kPeriods[kStampCount] = {500,    1000,    5000, 3000, 60000,
                                                       300000, 1800000, 200,  30000};
    static uint32_t wait(Stamp stamp) { return kPeriods[stamp] + (stamp == k300000 ? 1 : 0); }
    bool due(Stamp stamp, uint32_t now);
    void job(const char* name);
    void cacheServerPeers();
    void processCachedPeers();
    void processKeyTime();
    void refreshNatAndUpnp();
    void trackRoutine();
    void commonRoutine();
    void routine();
    void p2pRoutine(bool tudp);
    // Announces to a BitTorrent tracker item: at once when its host's address is known, else once the name
    // is resolved. False ends the pass (no link can be registered).
    bool announceBt(TRACKITEM& item);
    bool openTrackerLink(TRACKITEM& item, const BtTrackerUrl& url, uint32_t address);
    void closeLink(const _KEY& key);
    // Sends the own tracker a share or unshare request for the task.
    void sendShareRequest(const uint8_t hash[20], uint16_t command);
    void connectAccServer(const uint8_t hash[20], const AccRecord& record);
    // Opens a link to an own peer of a peer type, the id made from the type's client number and the tail.
    int openOwnPeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port, int udpFlag,
                    int peerType, int accFlag);

    std::atomic<bool> m_stop{true};
    std::thread m_trackThread;
    std::thread m_commonThread;
    std::thread m_routineThread;
    std::thread m_p2pThread;
    std::thread m_tudpThread;
    std::unique_ptr<CMsgHandle> m_handle;
    std::unique_ptr<CTrackHandle> m_trackHandle;

    CEngineLock m_keyLock;
    std::map<_KEY, PoolHash> m_keys;
    CEngineLock m_taskLock;
    std::map<PoolHash, std::set<_KEY>> m_taskKeys;
    CEngineLock m_hashSetLock;
    std::set<PoolHash> m_hashSet;
    CEngineLock m_trackLock;
    std::list<TRACKITEM> m_tracks;
    // Per task hash and tracker URL: 1 announcing, 2 answered, 3 failed (under the tracker lock).
    std::map<std::pair<std::string, std::string>, int> m_trackerStates;
    CEngineLock m_timeoutLock;
    std::deque<TIMEOUTREQ> m_timeouts;
    CEngineLock m_peerLock;
    std::deque<POOLPEER> m_cachedPeers;
    CEngineLock m_retryLock;
    std::map<_KEY, uint32_t> m_retries;  // ordered by the key alone
    CEngineLock m_accLock;
    std::set<PoolHash> m_accTasks;
    std::map<PoolHash, AccRecord> m_accRecords;

    std::atomic<uint32_t> m_downLimit{0}, m_upLimit{0};
    std::atomic<int> m_levelBeforeRange{0};
    std::atomic<bool> m_rangeHolding{false};
    std::vector<uint8_t> m_agentBuffer = std::vector<uint8_t>(102400);
    std::atomic<uint32_t> m_downNext{0}, m_upNext{0};
    std::atomic<uint32_t> m_downBlock{kBlockSize}, m_upBlock{kBlockSize};
    std::atomic<uint32_t> m_downInterval{0}, m_upInterval{0};
    std::atomic<int32_t> m_timeoutCredit{0};
    std::atomic<int32_t> m_downWindow{0}, m_upWindow{0}, m_accWindow{0};
    std::atomic<uint64_t> m_downTotal{0}, m_upTotal{0}, m_accTotal{0};
    std::atomic<uint32_t> m_downRate{0}, m_upRate{0};

    std::atomic<uint32_t> m_stamps[kStampCount] = {};
    // A tracker's host name is being resolved; the tick of the last look at it.
    std::atomic<bool> m_awaitingHosts{false};
    std::atomic<uint32_t> m_hostLookAt{0};
    std::function<void(const char* job)> m_recorder;

};
