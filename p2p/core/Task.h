#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/core/Peer.h"
#include "p2p/core/PeerGroup.h"
#include "p2p/core/RefCountedObject.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/Utility.h"

class CMem;
class CPiece;
class CSeed;
class CVexoFile;

// What the HTTP agent is asked to fetch: a byte range of the task, in 64 bits.
struct AgentRequest {
    uint64_t start = 0;
    uint64_t length = 0;
};

// One download or share of the engine, named by its content hash. It owns the seed, the download-state
// file, the data files, the pieces in progress and the peers; it chooses pieces and blocks to request,
// checks every complete piece against the seed's SHA-1 before the data files see it, and keeps the
// buffering and play positions, the speed figures and the rate pacers.
//
// Subclasses supply the set-up from disk (Init), the data reads and writes, and the removal of temporary
// files. Locks, when several are held: the request lock before the piece lock.
class CTask : public RefCountedObject {
public:
    static constexpr uint32_t kBlockSize = 16384;
    static constexpr uint64_t kPendingCap = 31457280;  // bytes held by pieces in progress
    static constexpr uint32_t kInitialPacketSize = 16397;

    CTask();

    // Set-up; a negative result is a failure, 0 and positive results go back to the creator.
    virtual int Init(int mode) = 0;
    // Bytes read; less than 1 when the range is not all present; -2 at or beyond the end of the data.
    virtual int32_t ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset, int forPeer) = 0;
    // Bytes written, or a negative value on failure. A subclass marks the piece in the state and then
    // calls OnPieceWritten.
    virtual int32_t WriteData(const uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset) = 0;
    virtual void RemoveTmpFile() {}

    // Set-up and status.
    int InitFromSeed();
    int SaveTorrentFile(const uint8_t* bytes, uint32_t length);
    int IsComplete() const;
    // What the task reports of its progress to the engine's callers (task lists, task records, the local
    // media server): the bytes present and whether it is complete. A piece being counted is reported
    // once its state is stored, and the last one once the data files carry their final names as well.
    uint64_t GetReportedPresent() const;
    int IsReportedComplete() const;
    void RenameFiles();
    // Stop is final: a Start or Pause that found the task before it was stopped leaves it stopped, so
    // the removed task still drops its files and its row stays deleted.
    void Start(int flag = 0);
    void Pause();
    void Stop();
    int CheckFileSize() const;
    int SetSourceUrl(const std::string& url);
    std::string GetSourceUrl() const;
    void ComputePlayEndCount();
    // Fills the row fields from a database row and sets the start time to now (copyStartTime).
    void ApplyTaskCfg(const TaskCfg& row, bool setStartTime);

    // Positions.
    int SetPlayFileIndex(int index);
    void SetBuffingPos(uint64_t position);
    void UpdateBuffingPos(uint64_t position);
    int SetDownloadPos(uint64_t position, int userFlag);
    int GetBuffingPos(uint64_t* out) const;
    int SetFileIndexPosition(uint64_t position);
    // The acceleration mode, the HTTP agent's state: 0 none, 1 waiting for an acceleration source, 2 fetching,
    // 3 ended. Ending counts a failed fetch unless `keepCount` is 1 (which clears the count) and starts the
    // buffering from the play position again.
    void SetAccMode(uint32_t mode, int keepCount);

    // Piece data.
    int WritePiece(const PeerKey& key, const uint8_t* data, uint32_t length, uint32_t index, uint32_t offset);
    void OnPieceWritten(uint32_t index);
    int HasPiece(uint32_t index) const;
    int ClearRequested(int64_t index);
    int SetRequested(int64_t index);
    int IsRequested(uint32_t index) const;
    uint64_t GetFileLength() const { return m_totalLength.load(); }
    uint32_t GetPieceCount() const { return m_pieceCount.load(); }
    uint32_t GetPieceLength() const { return m_pieceLength.load(); }
    // Length of one piece: the last one is shorter.
    uint32_t PieceLengthOf(uint32_t index) const;
    void SetSeedLength(uint32_t length);
    // Length of seed file i, or the total length past the seed's file list; -1 without a seed.
    int64_t GetSeedFileLength(uint32_t index) const;

    // Piece scheduling and request tracking.
    int GetNextIndex(CPeer* peer);
    int GetNextIndexForAgent(CPeer* peer);
    int GetNextPartialPiece(CPeer* peer);
    // Fills the 17-byte request message. 0 built; -1 no peer, a peer with every slot taken, or nothing
    // to ask for; -2 the bytes held by pieces in progress reached the cap.
    int GetRequest(const PeerKey& key, uint8_t message[17]);
    int GetAgentRequest(const PeerKey& key, AgentRequest* request);
    int GetPiece(uint32_t index, AutoPtr<CPiece>& out);
    int RemovePiece(uint32_t index);
    uint64_t GetPendingSize();
    size_t GetPieceTableSize();
    // 1 when stored in a free slot; 0 when every slot is taken (nothing is overwritten).
    int AddPeerRequest(CPeer* peer, uint32_t index, uint32_t begin);
    int RemovePeerRequest(const PeerKey& key, uint32_t index, uint32_t begin);
    int MatchResponse(const PeerKey& key, uint32_t index, uint32_t begin, uint32_t length);
    int CancelRequest(const PeerKey& key, uint32_t index, uint32_t begin, uint32_t length);
    // Cancels every outstanding request of the peer (a choking peer drops them unanswered): the count.
    int CancelPeerRequests(const PeerKey& key);
    int GetPeerRequestCount(const PeerKey& key);
    // The time-out sweep: drops pieces the state has, re-opens timed-out blocks and frees stale slots.
    void CheckPieces();
    int ExpirePeerRequests();
    int InitSeedPeer(const PeerKey& key);

    // Peers whose data fails a piece's check. A piece whose blocks all came from one peer bans that peer;
    // a piece made of several peers' blocks is asked of other peers first, and once it passes, the peers
    // whose blocks differ from the good ones are banned. A banned peer is not asked again for this task.
    // 1 when the address and port, or the 20-byte id (may be null), are those of a banned peer.
    int IsPeerBanned(uint32_t address, uint16_t port, const uint8_t* id) const;
    // Keys of the peers banned since the last call, whose links are to be closed.
    std::vector<PeerKey> TakeBannedPeers();

    // Counters and pacing.
    void AddDownloaded(const PeerKey& key, int32_t bytes);
    void AddUploaded(int32_t bytes);
    uint32_t GetDownloadSpeed() const;
    uint32_t GetUploadSpeed() const;
    int InitUploadLimit();
    void SetUploadLimit(uint32_t bytesPerMs);
    void SetDownloadLimit(uint32_t bytesPerMs);
    void OnUploadPacket(uint32_t size);
    void OnDownloadPacket(uint32_t size);
    int IsUploadPaced() const;
    int IsDownloadPaced() const;
    int HasDownloadLimit() const { return m_downloadPacer.limit.load() != 0 ? 1 : 0; }
    uint32_t GetDownloadInterval() const { return m_downloadPacer.interval.load(); }
    uint32_t GetDownloadNextTime() const { return m_downloadPacer.next.load(); }
    int AddAgentBytes(uint32_t bytes);
    int ResetAgentBytes();

    // The HTTP source (CTaskMgr::SetAgentShareId).
    void SetAgentShareId(const uint8_t sourceHash[20]);
    void SetAgentShareUrl(const std::string& url);
    int GetAgentShareId(uint8_t out[20]) const;
    int GetAgentShareUrl(std::string* out) const;
    std::string GetAgentShareIdText() const;
    int IsAgentShared() const { return m_agentShared.load(); }
    void AddAgentShareBytes(uint32_t bytes) { m_agentShareBytes += bytes; }
    uint32_t GetAgentShareBytes() const { return m_agentShareBytes.load(); }
    // The key of the task's HTTP pseudo peer (the peer that stands for its HTTP source); false while none
    // was recorded.
    void SetHttpPeer(const PeerKey& key);
    bool GetHttpPeer(PeerKey* key) const;

    // Accessors.
    const _HASH& GetHash() const { return m_hash; }
    void SetHash(const uint8_t hash[20]);
    uint8_t GetType() const { return m_type; }
    uint8_t GetStatus() const { return m_status.load(); }
    uint8_t GetFlags() const { return m_flags; }
    uint32_t GetMakeTime() const { return m_makeTime; }
    uint32_t GetStartTime() const { return m_startTime.load(); }
    CSeed* GetSeed() const { return m_seed.get(); }
    CMem* GetState() const { return m_state.get(); }
    CPeerGroup* GetPeerGroup() { return &m_peers; }
    std::string GetDataFolder() const { return m_dataFolder; }
    std::string GetDataFileName() const { return m_dataFileName; }
    std::string GetDataPath() const { return m_dataFolder + m_dataFileName; }
    const std::string& GetReferUrl() const { return m_referUrl; }
    int GetShared() const { return m_shared.load(); }
    void SetShared(int flag) { m_shared.store(flag ? 1 : 0); }
    int IsTrackerRegistered() const { return m_trackerRegistered.load(); }
    void SetTrackerRegistered(int flag) { m_trackerRegistered.store(flag ? 1 : 0); }
    uint32_t GetAccMode() const { return m_accMode.load(); }
    // Set while a request to the HTTP agent for this task is outstanding.
    int GetAgentRequested() const { return m_agentRequested.load(); }
    void SetAgentRequested(int flag) { m_agentRequested.store(flag); }
    int GetAccServer(uint32_t* address, uint16_t* port) const;
    void SetAccServer(uint32_t address, uint16_t port);
    int CanAccelerate() const;
    bool IsBackground() const { return m_background.load(); }
    void SetBackground(bool flag) { m_background.store(flag); }
    uint32_t GetPlayEndCount() const { return m_playEndCount.load(); }
    int GetPlayFileIndex() const { return m_playFileIndex.load(); }
    uint64_t GetPlayPos() const { return m_playPos.load(); }
    uint32_t GetPlayPieceIndex() const { return m_playPieceIndex.load(); }
    uint64_t GetDownloadedBytes() const { return m_downloadedBytes.load(); }
    uint64_t GetUploadedBytes() const { return m_uploadedBytes.load(); }
    int32_t GetDownloadSum() const { return m_downloadSum.load(); }
    int32_t GetUploadSum() const { return m_uploadSum.load(); }
    uint8_t GetUploadLimitByte() const { return m_uploadLimitByte; }
    uint8_t GetPeersLimit() const { return m_peersLimit; }
    uint8_t GetSeedsLimit() const { return m_seedsLimit; }
    uint32_t GetAccFailures() const { return m_accFailures.load(); }
    // Peer removal through the group, taking the peer's window sums off the task's sums.
    int DelPeer(const PeerKey& key);
    // Data files, in seed order. A file stays until the task goes, so the pointer stays valid.
    size_t DataFileCount() const;
    CVexoFile* DataFile(size_t index) const;
    // 1 once the seed, the state and the requested bits are set up.
    int IsReady() const { return m_ready.load(std::memory_order_acquire) ? 1 : 0; }

protected:
    ~CTask() override;

    // Called by subclasses once the seed is parsed and the state is loaded: caches the seed's figures,
    // allocates the requested bits and marks the task ready.
    void SetupFromSeed();
    // Marks the task ready once its seed, state and data files are in place.
    void MarkReady() { m_ready.store(true, std::memory_order_release); }
    // Makes and creates the data file for data folder + data file name (temporary name); false on failure.
    bool CreateDataFile();
    void AddDataFile(std::unique_ptr<CVexoFile> file);
    void AddDownloadedBytes(uint64_t n) { m_downloadedBytes += n; }
    void AddUploadedBytes(uint64_t n) { m_uploadedBytes += n; }
    void SaveStatus();
    // Moves to RUNNING or PAUSE unless the status is already that or STOP; true when it moved.
    bool moveStatus(uint8_t to);

    // Fields.
    std::atomic<uint32_t> m_startTime{0};
    std::atomic<int> m_shared{0};
    std::string m_filePath;
    std::string m_seedPath;
    _HASH m_hash{};
    uint32_t m_makeTime = 0;
    uint8_t m_uploadLimitByte = 0;
    uint8_t m_peersLimit = 20;
    uint8_t m_seedsLimit = 25;
    std::atomic<uint8_t> m_status{RUNNING};
    uint8_t m_type = 0;
    uint8_t m_flags = 0;
    std::string m_referUrl;
    std::unique_ptr<CSeed> m_seed;
    std::unique_ptr<CMem> m_state;
    std::string m_dataFolder;
    std::string m_dataFileName;
    std::string m_shareArgument;
    std::atomic<int> m_notFinished{1};
    // Held exclusively while a written piece is counted, stored and (the last one) renamed into place;
    // the progress reports hold it shared.
    mutable std::shared_mutex m_progressLock;

private:
    struct Pacer {
        std::atomic<uint32_t> limit{0};
        std::atomic<uint32_t> packetSize{kInitialPacketSize};
        std::atomic<uint32_t> interval{0};
        std::atomic<uint32_t> next{0};
        void SetLimit(uint32_t bytesPerMs);
        void OnPacket(uint32_t size);
        int IsPaced() const;
    };

    // The first wanted piece at or after start, or -1. Wanted: the peer has it, the state does not, and
    // its blocks have not all been handed out (in the end game: they all have).
    static int64_t firstWanted(const std::vector<uint8_t>& peer, const std::vector<uint8_t>& have,
                               const std::vector<uint8_t>& requested, uint32_t pieceCount, uint32_t start,
                               bool endGame = false);
    void snapshotBits(std::vector<uint8_t>& have, std::vector<uint8_t>& requested) const;
    int makeRequest(CPeer* peer, int index, uint32_t* begin, uint32_t* length, bool forAgent);
    int removeRequestLocked(CPeer* peer, uint32_t index, uint32_t begin, bool needFullBlocks,
                            uint32_t length);
    // A piece failed its check: bans its only source, or keeps what each peer gave for a later comparison.
    void blameFailedPiece(const CPiece& piece, const uint8_t* data);
    // A piece passed its check: bans the peers whose blocks of an earlier failed copy differ from it.
    void settleFailedPiece(uint32_t index, const CPiece& piece, const uint8_t* data);
    void banPeerLocked(const PeerKey& key, uint32_t index);
    // Marks as taken, for the peer's choice, the failed pieces it gave blocks of.
    void skipSuspectPieces(const PeerKey& key, std::vector<uint8_t>& requested) const;

    // One failed copy of a piece shared by several peers: each block's source and digest.
    struct FailedCopy {
        std::vector<PeerKey> sources;
        std::vector<std::array<uint8_t, 20>> digests;
    };

    std::atomic<int> m_playFileIndex{0};
    std::atomic<uint32_t> m_playEndCount{0};
    mutable std::shared_mutex m_filesLock;
    std::vector<std::unique_ptr<CVexoFile>> m_files;
    std::atomic<uint64_t> m_downloadedBytes{0};
    std::atomic<uint64_t> m_uploadedBytes{0};
    CEngineLock m_pieceLock;
    std::map<uint32_t, CPiece*> m_pieces;
    uint64_t m_pendingBytes = 0;  // received bytes held by the pieces in the table
    mutable std::mutex m_textLock;  // source URL, agent share URL and HTTP peer
    std::string m_sourceUrl;
    std::unique_ptr<std::atomic<uint8_t>[]> m_requested;
    std::atomic<uint32_t> m_requestedBytes{0};
    std::atomic<uint64_t> m_buffingPos{0};
    std::atomic<uint32_t> m_playPieceIndex{0};
    std::atomic<uint64_t> m_playPos{0};
    Pacer m_downloadPacer;
    Pacer m_uploadPacer;
    uint8_t m_agentShareId[20] = {0};
    std::string m_agentShareUrl;
    PeerKey m_httpPeer;
    bool m_hasHttpPeer = false;
    std::atomic<uint32_t> m_agentShareBytes{0};
    std::atomic<int> m_trackerRegistered{0};
    CEngineLock m_requestLock;
    std::atomic<int> m_agentShared{0};
    std::atomic<int32_t> m_downloadSum{0};
    std::atomic<int32_t> m_uploadSum{0};
    CPeerGroup m_peers;
    std::atomic<bool> m_background{false};
    std::atomic<uint32_t> m_accFailures{0};
    std::atomic<uint32_t> m_accAddress{0};
    std::atomic<uint16_t> m_accPort{0};
    std::atomic<uint32_t> m_accMode{0};
    std::atomic<int> m_agentRequested{0};
    // The seed's figures, cached once the seed is set up so other threads read them without the seed.
    std::atomic<uint64_t> m_totalLength{0};
    std::atomic<uint32_t> m_pieceLength{0};
    std::atomic<uint32_t> m_pieceCount{0};
    std::atomic<bool> m_ready{false};
    std::mutex m_setupLock;  // one seed set-up at a time
    mutable std::mutex m_banLock;  // the failed copies and the banned peers
    std::map<uint32_t, std::vector<FailedCopy>> m_failedCopies;
    std::atomic<bool> m_hasFailedCopies{false};
    std::set<std::pair<uint32_t, uint16_t>> m_bannedAddresses;  // peers this side dialled
    std::set<std::string> m_bannedIds;
    std::vector<PeerKey> m_bannedToClose;
};
