#include "p2p/core/Task.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Mem.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/DownloadingChunk.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/core/VexoFile.h"

namespace {

// Pieces up to this size reuse their thread's check buffer; larger ones give it back afterwards.
constexpr size_t kKeptScratchBytes = 4u << 20;

uint32_t nowSeconds() { return static_cast<uint32_t>(GetEngineSettings()->currentTime()); }

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool bitSet(const std::vector<uint8_t>& bits, uint32_t i) {
    return i / 8 < bits.size() && (bits[i / 8] & (0x80u >> (i % 8))) != 0;
}

}  // namespace

CTask::CTask() {
    uint32_t now = nowSeconds();
    m_startTime.store(now);
    m_makeTime = now;
    EngineConfig config = GetEngineConfig();
    m_uploadLimitByte = config.uploadLimit;
    m_peersLimit = config.peersLimit;
    m_seedsLimit = config.seedsLimit;
}

CTask::~CTask() {
    CEngineAutoLock guard(&m_pieceLock);
    for (auto& entry : m_pieces) entry.second->Release();
    m_pieces.clear();
}

// ---- set-up and status ----

void CTask::SetupFromSeed() {
    m_totalLength.store(m_seed->GetLength());
    m_pieceLength.store(m_seed->GetPieceLength());
    m_pieceCount.store(m_seed->GetPieceCount());
    uint32_t bytes = m_state->GetBitFieldBytes();
    if (m_requestedBytes.load() == 0) {
        m_requested = std::make_unique<std::atomic<uint8_t>[]>(bytes);
        for (uint32_t i = 0; i < bytes; ++i) m_requested[i].store(0);
        m_requestedBytes.store(bytes, std::memory_order_release);
    }
}

bool CTask::CreateDataFile() {
    std::string path = m_dataFolder + m_dataFileName;
    std::unique_ptr<CVexoFile> file;
    if (m_flags & TASK_FLAG_PLAY_ONLY) {
        file = std::make_unique<CTmpVexoFile>(path, m_seed->GetLength(), m_seed->GetPieceLength());
    } else {
        file = std::make_unique<CVexoFile>(path, m_seed->GetLength(), false);
    }
    if (!file->Create()) {
        WriteLog(1, "CTask: cannot create the data file %s\n", file->GetPath().c_str());
        return false;
    }
    AddDataFile(std::move(file));
    return true;
}

void CTask::AddDataFile(std::unique_ptr<CVexoFile> file) {
    std::unique_lock<std::shared_mutex> guard(m_filesLock);
    m_files.push_back(std::move(file));
}

size_t CTask::DataFileCount() const {
    std::shared_lock<std::shared_mutex> guard(m_filesLock);
    return m_files.size();
}

CVexoFile* CTask::DataFile(size_t index) const {
    std::shared_lock<std::shared_mutex> guard(m_filesLock);
    return index < m_files.size() ? m_files[index].get() : nullptr;
}

int CTask::InitFromSeed() {
    if (!m_seed || !m_seed->SeedFileExists()) return 0;
    if (m_type == TASK_TYPE_SHARE_OWN || (m_state && m_state->MemFileExists())) return 1;
    std::lock_guard<std::mutex> setup(m_setupLock);
    if (IsReady()) return 1;
    if (!m_state || !m_seed->Load()) return 0;
    if (!m_state->Init(m_seed->GetLength(), m_seed->GetPieceLength())) return 0;
    SetupFromSeed();
    if (!CreateDataFile()) return 0;
    ComputePlayEndCount();
    m_ready.store(true, std::memory_order_release);
    return 1;
}

// The seed is checked against the task's hash before it is written, so a wrong seed from a peer never
// reaches the disk. A task that is already set up keeps its seed.
int CTask::SaveTorrentFile(const uint8_t* bytes, uint32_t length) {
    std::lock_guard<std::mutex> setup(m_setupLock);
    if (IsReady()) return 1;
    if (!m_seed || !bytes || length == 0) return 0;
    auto discard = [this](const char* why) {
        WriteLog(1, "%s\n", why);
        m_seed->Clear();
        m_seed->RemoveSeedFile();
        return 0;
    };
    m_seed->Clear();
    if (!m_seed->SetBuffer(bytes, length) || !m_seed->Parse()) {
        return discard("CTask::SaveTorrentFile init or save fail");
    }
    uint8_t digest[20];
    if (!m_seed->GetPiecesHash(digest) || memcmp(digest, m_hash.bytes, 20) != 0) {
        return discard("CTask::SaveTorrentFile seed does not match the task hash");
    }
    if (!m_seed->Save()) return discard("CTask::SaveTorrentFile init or save fail");
    if (m_state) {
        if (!m_state->Init(m_seed->GetLength(), m_seed->GetPieceLength())) return 0;
        SetupFromSeed();
    }
    if (!CreateDataFile()) return 0;
    ComputePlayEndCount();
    if (m_state) m_ready.store(true, std::memory_order_release);
    return 1;
}

int CTask::IsComplete() const { return m_state && m_state->IsComplete() ? 1 : 0; }

uint64_t CTask::GetReportedPresent() const {
    std::shared_lock<std::shared_mutex> progress(m_progressLock);
    return m_state ? m_state->GetDownloaded() : 0;
}

int CTask::IsReportedComplete() const {
    std::shared_lock<std::shared_mutex> progress(m_progressLock);
    return IsComplete();
}

void CTask::RenameFiles() {
    std::shared_lock<std::shared_mutex> guard(m_filesLock);
    for (auto& file : m_files) file->Rename();
}

void CTask::SaveStatus() {
    uint8_t status = m_status.load();
    if (status == STOP) {
        CDbTaskConfig::Instance()->DeleteTask(m_hash);
    } else {
        CDbTaskConfig::Instance()->SetStatus(m_hash, status);
    }
}

bool CTask::moveStatus(uint8_t to) {
    uint8_t from = m_status.load();
    do {
        if (from == to || from == STOP) return false;
    } while (!m_status.compare_exchange_weak(from, to));
    return true;
}

void CTask::Start(int /*flag*/) {
    if (!moveStatus(RUNNING)) return;
    m_startTime.store(nowSeconds());
    SaveStatus();
}

void CTask::Pause() {
    if (!moveStatus(PAUSE)) return;
    SaveStatus();
}

void CTask::Stop() {
    if (m_status.exchange(STOP) == STOP) return;
    SaveStatus();
}

int CTask::CheckFileSize() const {
    std::string path = m_dataFolder + m_dataFileName;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        WriteLog(1, "__VEXO_STAT Failed %d : %s\n", errno, path.c_str());
        return 0;
    }
    uint64_t expected = m_seed ? m_seed->GetLength() : 0;
    if (static_cast<uint64_t>(info.st_size) != expected) {
        WriteLog(1, "%s size not match %lld != %lld\n", path.c_str(), static_cast<long long>(info.st_size),
                 static_cast<long long>(expected));
        return 0;
    }
    return 1;
}

int CTask::SetSourceUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_sourceUrl = url;
    return 0;
}

std::string CTask::GetSourceUrl() const {
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_sourceUrl;
}

void CTask::ApplyTaskCfg(const TaskCfg& row, bool setStartTime) {
    m_filePath = row.filePath;
    m_seedPath = row.seedPath;
    m_hash = row.hash;
    m_makeTime = row.makeTime;
    m_uploadLimitByte = row.uploadLimit;
    m_peersLimit = row.peersLimit;
    m_seedsLimit = row.seedsLimit;
    m_status.store(row.status);
    m_type = row.type;
    m_flags = row.flags;
    m_referUrl = row.referUrl;
    if (setStartTime) m_startTime.store(nowSeconds());
}

void CTask::SetHash(const uint8_t hash[20]) { memcpy(m_hash.bytes, hash, 20); }

int64_t CTask::GetSeedFileLength(uint32_t index) const {
    if (!IsReady()) return static_cast<int64_t>(m_totalLength.load());
    const auto& files = m_seed->GetFiles();
    if (index < files.size()) return static_cast<int64_t>(files[index].length);
    return static_cast<int64_t>(m_totalLength.load());
}

void CTask::ComputePlayEndCount() {
    uint64_t pieceLength = m_pieceLength.load();
    size_t fileCount = DataFileCount();
    if (pieceLength == 0 || fileCount == 0) return;
    uint64_t span = m_totalLength.load();
    if (fileCount > 1) {
        span = 0;
        int last = m_playFileIndex.load();
        for (int i = 0; i <= last; ++i) span += static_cast<uint64_t>(GetSeedFileLength(static_cast<uint32_t>(i)));
    }
    m_playEndCount.store(static_cast<uint32_t>((span + pieceLength - 1) / pieceLength));
}

// ---- positions ----

int CTask::SetPlayFileIndex(int index) {
    size_t count = DataFileCount();
    if (index < 0 || static_cast<size_t>(index) > count) return 2;
    m_playFileIndex.store(index);
    uint64_t before = 0;
    for (int i = 0; i < index; ++i) before += DataFile(static_cast<size_t>(i))->GetSize();
    UpdateBuffingPos(before);
    ComputePlayEndCount();
    return 0;
}

void CTask::SetBuffingPos(uint64_t position) {
    uint64_t q = position;
    int playFile = m_playFileIndex.load();
    for (int i = 0; i < playFile; ++i) {
        CVexoFile* file = DataFile(static_cast<size_t>(i));
        if (file) q += file->GetSize();
    }
    WriteLog(3, "Set Buffing pos to %lld\n", static_cast<long long>(q));
    UpdateBuffingPos(q);
}

void CTask::UpdateBuffingPos(uint64_t position) {
    uint64_t pieceLength = m_pieceLength.load();
    if (pieceLength == 0) return;
    uint32_t count = m_pieceCount.load();
    uint64_t i = position / pieceLength;
    while (i < count && HasPiece(static_cast<uint32_t>(i))) ++i;
    uint64_t target = i * pieceLength;
    uint64_t total = m_totalLength.load();
    if (target < total) {
        m_buffingPos.store(target);
    } else {
        WriteLog(3, "setpos too big %lld, filelen %lld, piecelen %d, index %d, piecenum %d\n",
                 static_cast<long long>(target), static_cast<long long>(total), static_cast<int>(pieceLength),
                 static_cast<int>(i), static_cast<int>(count));
        m_buffingPos.store(0);
    }
    WriteLog(3, "update Buffing pos to %lld\n", static_cast<long long>(m_buffingPos.load()));
}

int CTask::SetDownloadPos(uint64_t position, int userFlag) {
    SetBuffingPos(position);
    uint32_t pieceLength = m_pieceLength.load();
    if (userFlag == 1 && pieceLength != 0) {
        m_playPos.store(position);
        m_playPieceIndex.store(static_cast<uint32_t>(position / pieceLength));
    }
    return 0;
}

int CTask::GetBuffingPos(uint64_t* out) const {
    if (out) *out = m_buffingPos.load();
    return 0;
}

int CTask::SetFileIndexPosition(uint64_t position) {
    uint64_t pieceLength = m_pieceLength.load();
    if (pieceLength == 0) return -1;
    if (IsReady() && m_seed->GetFiles().size() > 1) {
        int last = m_playFileIndex.load();
        for (int i = 0; i <= last; ++i) position += static_cast<uint64_t>(GetSeedFileLength(static_cast<uint32_t>(i)));
    }
    m_playEndCount.store(static_cast<uint32_t>((position + pieceLength - 1) / pieceLength));
    WriteLog(3, "set play file index to %d\n", m_playFileIndex.load());
    return 0;
}

void CTask::SetAccMode(uint32_t mode, int keepCount) {
    m_accMode.store(mode);
    if (mode != 3) return;
    if (keepCount == 1) {
        m_accFailures.store(0);
    } else {
        m_accFailures += 1;
    }
    SetBuffingPos(m_playPos.load());
}

int CTask::GetAccServer(uint32_t* address, uint16_t* port) const {
    uint32_t a = m_accAddress.load();
    uint16_t p = m_accPort.load();
    if (a == 0 || p == 0) return 0;
    if (address) *address = a;
    if (port) *port = p;
    return 1;
}

void CTask::SetAccServer(uint32_t address, uint16_t port) {
    m_accAddress.store(address);
    m_accPort.store(port);
}

void CTask::SetHttpPeer(const PeerKey& key) {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_httpPeer = key;
    m_hasHttpPeer = true;
}

bool CTask::GetHttpPeer(PeerKey* key) const {
    std::lock_guard<std::mutex> guard(m_textLock);
    if (m_hasHttpPeer && key) *key = m_httpPeer;
    return m_hasHttpPeer;
}

int CTask::CanAccelerate() const { return !m_background.load() && m_accFailures.load() < 3 ? 1 : 0; }

// ---- piece data ----

uint32_t CTask::PieceLengthOf(uint32_t index) const {
    uint64_t pieceLength = m_pieceLength.load();
    uint64_t start = static_cast<uint64_t>(index) * pieceLength;
    uint64_t total = m_totalLength.load();
    if (start >= total) return 0;
    return static_cast<uint32_t>(total - start < pieceLength ? total - start : pieceLength);
}

void CTask::SetSeedLength(uint32_t length) {
    if (m_seed) m_seed->SetLength(length);
}

int CTask::HasPiece(uint32_t index) const { return m_state && m_state->HasPiece(index) ? 1 : 0; }

int CTask::ClearRequested(int64_t index) {
    uint32_t bytes = m_requestedBytes.load(std::memory_order_acquire);
    if (bytes == 0 || index < 0 || static_cast<uint64_t>(index) / 8 >= bytes) return 0;
    auto mask = static_cast<uint8_t>(0x80u >> (index % 8));
    m_requested[index / 8].fetch_and(static_cast<uint8_t>(~mask));
    return 1;
}

int CTask::SetRequested(int64_t index) {
    uint32_t bytes = m_requestedBytes.load(std::memory_order_acquire);
    if (bytes == 0 || index < 0 || static_cast<uint64_t>(index) / 8 >= bytes) return 0;
    auto mask = static_cast<uint8_t>(0x80u >> (index % 8));
    return (m_requested[index / 8].fetch_or(mask) & mask) ? 0 : 1;
}

int CTask::IsRequested(uint32_t index) const {
    uint32_t bytes = m_requestedBytes.load(std::memory_order_acquire);
    if (index / 8 >= bytes) return 0;
    return (m_requested[index / 8].load() & (0x80u >> (index % 8))) ? 1 : 0;
}

int CTask::WritePiece(const PeerKey& key, const uint8_t* data, uint32_t length, uint32_t index,
                      uint32_t offset) {
    if (!IsReady() || HasPiece(index)) return 0;
    AutoPtr<CPiece> piece;
    {
        CEngineAutoLock guard(&m_pieceLock);
        auto it = m_pieces.find(index);
        if (it == m_pieces.end()) return 0;
        piece.Reset(it->second);
        // Only the write that completes the piece goes on to check it; later copies find it complete.
        if (piece->IsComplete()) return 0;
        m_pendingBytes += piece->WriteBlocks(offset, data, length, &key);
        if (!piece->IsComplete()) return 0;
    }
    WriteLog(3, "one piece downloaded index %d\n", static_cast<int>(index));
    uint32_t pieceLength = piece->GetLength();
    // One buffer per thread, kept between pieces: large pieces would otherwise map fresh pages each time.
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < pieceLength) scratch.resize(pieceLength);
    uint8_t* buffer = scratch.data();
    piece->ReadData(buffer, 0, pieceLength);
    uint8_t digest[20];
    Sha1Digest(buffer, pieceLength, digest);
    if (!m_seed->IsPieceHash(index, digest)) {
        WriteLog(1, "Write file hash error,index: %d,len %d!!!\n", static_cast<int>(index),
                 static_cast<int>(pieceLength));
        blameFailedPiece(*piece, buffer);
        if (scratch.size() > kKeptScratchBytes) std::vector<uint8_t>().swap(scratch);
        RemovePiece(index);
        ClearRequested(index);
        return 0;
    }
    if (m_hasFailedCopies.load()) settleFailedPiece(index, *piece, buffer);
    int32_t written = WriteData(buffer, pieceLength, index, 0);
    if (scratch.size() > kKeptScratchBytes) std::vector<uint8_t>().swap(scratch);
    if (written < 0) {
        WriteLog(1, "write file index %d error\n", static_cast<int>(index));
        // A complete piece left in the table would never be written; it is fetched again instead.
        RemovePiece(index);
        ClearRequested(index);
        return -1;
    }
    return 1;
}

void CTask::OnPieceWritten(uint32_t index) {
    uint64_t pieceLength = m_pieceLength.load();
    if (pieceLength != 0 && m_buffingPos.load() / pieceLength == index) UpdateBuffingPos(m_buffingPos.load());
    RemovePiece(index);
}

int CTask::GetPiece(uint32_t index, AutoPtr<CPiece>& out) {
    CEngineAutoLock guard(&m_pieceLock);
    auto it = m_pieces.find(index);
    if (it == m_pieces.end()) return 0;
    out.Reset(it->second);
    return 1;
}

int CTask::RemovePiece(uint32_t index) {
    CEngineAutoLock guard(&m_pieceLock);
    auto it = m_pieces.find(index);
    if (it == m_pieces.end()) return 0;
    m_pendingBytes -= it->second->GetDownloadedSize();
    it->second->Release();
    m_pieces.erase(it);
    return 1;
}

// Kept as a running sum under the piece lock: every change to a piece's received blocks goes through
// the task, so the cap check does not walk the table.
uint64_t CTask::GetPendingSize() {
    CEngineAutoLock guard(&m_pieceLock);
    return m_pendingBytes;
}

size_t CTask::GetPieceTableSize() {
    CEngineAutoLock guard(&m_pieceLock);
    return m_pieces.size();
}

// ---- piece selection ----

void CTask::snapshotBits(std::vector<uint8_t>& have, std::vector<uint8_t>& requested) const {
    uint32_t bytes = m_requestedBytes.load(std::memory_order_acquire);
    have.assign(bytes, 0);  // reuses the buffer's storage
    if (m_state) m_state->CopyBitField(have.data(), bytes);
    requested.resize(bytes);
    for (uint32_t i = 0; i < bytes; ++i) requested[i] = m_requested[i].load(std::memory_order_relaxed);
}

int64_t CTask::firstWanted(const std::vector<uint8_t>& peer, const std::vector<uint8_t>& have,
                           const std::vector<uint8_t>& requested, uint32_t pieceCount, uint32_t start,
                           bool endGame) {
    if (start >= pieceCount) return -1;
    size_t lastByte = (pieceCount - 1) / 8;
    size_t end = std::min(lastByte + 1, peer.size());
    for (size_t b = start / 8; b < end; ++b) {
        // Eight bytes at a time while none of them holds a candidate.
        while (b % 8 == 0 && b + 8 <= end && b != start / 8) {
            uint64_t p, h, r;
            memcpy(&p, &peer[b], 8);
            memcpy(&h, &have[b], 8);
            memcpy(&r, &requested[b], 8);
            if ((endGame ? (p & r & ~h) : (p & ~h & ~r)) != 0) break;
            b += 8;
        }
        if (b >= end) break;
        uint32_t wanted = endGame ? (peer[b] & requested[b] & ~have[b] & 0xFFu)
                                  : (peer[b] & ~have[b] & ~requested[b] & 0xFFu);
        if (b == start / 8) wanted &= 0xFFu >> (start % 8);
        if (b == lastByte && pieceCount % 8 != 0) wanted &= (0xFF00u >> (pieceCount % 8)) & 0xFFu;
        if (wanted == 0) continue;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (wanted & (0x80u >> bit)) return static_cast<int64_t>(b * 8 + bit);
        }
    }
    return -1;
}

int CTask::GetNextIndex(CPeer* peer) {
    uint32_t bytes = m_requestedBytes.load(std::memory_order_acquire);
    uint32_t count = m_pieceCount.load();
    if (!peer || bytes == 0 || count == 0) return -1;
    // Snapshots in buffers kept per thread: the choice runs for every request.
    thread_local std::vector<uint8_t> bits, have, requested;
    peer->CopyBitField(bits);
    if (bits.size() != bytes) {
        if (!bits.empty()) {
            WriteLog(1, "GetNextIndex bitfield length err,%d %d!!\n", static_cast<int>(bytes),
                     static_cast<int>(bits.size()));
        }
        return -1;
    }
    snapshotBits(have, requested);
    // A failed piece goes to another peer than those that gave its blocks; they take it only in the end game.
    skipSuspectPieces(peer->Key(), requested);

    if (!m_background.load()) {
        uint32_t end = m_playEndCount.load();
        if (end > 0 && end <= count && !bitSet(have, end - 1)) {
            int64_t found = firstWanted(bits, have, requested, count, end - 1);
            if (found >= 0) return static_cast<int>(found);
        }
    }
    uint32_t mode = m_accMode.load();
    if (mode == 1 || mode == 2) m_buffingPos.store(m_playPos.load() + GetAccelerationWindow());
    uint64_t startPiece = m_buffingPos.load() / m_pieceLength.load();
    if (startPiece < count) {
        int64_t found = firstWanted(bits, have, requested, count, static_cast<uint32_t>(startPiece));
        if (found >= 0) return static_cast<int>(found);
    }
    // From piece 0 (already scanned when the buffering position is piece 0).
    int64_t found = startPiece == 0 ? -1 : firstWanted(bits, have, requested, count, 0);
    if (found >= 0) return static_cast<int>(found);
    // End game: a piece whose blocks are all handed out but that has not arrived yet.
    found = firstWanted(bits, have, requested, count, 0, true);
    return static_cast<int>(found);
}

int CTask::GetNextIndexForAgent(CPeer* peer) {
    uint32_t bytes = m_requestedBytes.load(std::memory_order_acquire);
    uint32_t count = m_pieceCount.load();
    if (!peer || count == 0) return -1;
    // Snapshots in buffers kept per thread: the choice runs for every request.
    thread_local std::vector<uint8_t> bits, have, requested;
    peer->CopyBitField(bits);
    if (bits.size() != bytes || bytes == 0) {
        if (!bits.empty()) {
            WriteLog(1, "GetNextIndex bitfield length err,%d %d!!\n", static_cast<int>(bytes),
                     static_cast<int>(bits.size()));
        }
        return -1;
    }
    snapshotBits(have, requested);
    int64_t found = firstWanted(bits, have, requested, count, 0);
    if (found >= 0) return static_cast<int>(found);
    found = firstWanted(bits, have, requested, count, 0, true);
    return static_cast<int>(found);
}

int CTask::GetNextPartialPiece(CPeer* peer) {
    CEngineAutoLock guard(&m_pieceLock);
    for (auto& entry : m_pieces) {
        if (!entry.second->IsAllRequested() && peer->HasPiece(entry.first) && !HasPiece(entry.first)) {
            return static_cast<int>(entry.first);
        }
    }
    return -1;
}

// Takes the piece from the table (making it when it is new and the cap allows) and hands out its next
// run of blocks. 0, or -2 at the cap, or -1 when the piece cannot be made.
int CTask::makeRequest(CPeer* peer, int index, uint32_t* begin, uint32_t* length, bool forAgent) {
    auto pieceIndex = static_cast<uint32_t>(index);
    uint32_t pieceLength = PieceLengthOf(pieceIndex);
    // The choice read the bit fields without a lock: the piece may have been written meanwhile.
    if (pieceLength == 0 || HasPiece(pieceIndex)) return -1;
    CEngineAutoLock guard(&m_pieceLock);
    auto it = m_pieces.find(pieceIndex);
    if (it == m_pieces.end()) {
        if (m_pendingBytes >= kPendingCap) return forAgent ? -1 : -2;
        it = m_pieces.emplace(pieceIndex, new CPiece(pieceLength, pieceIndex, 0)).first;
    }
    CPiece* piece = it->second;
    // Server peers reached over TCP get four blocks per request.
    bool overTcp = peer->UdpFlag() == 0 && peer->LinkKind() != PEER_LINK_RELIABLE_UDP;
    int count = peer->IsServer() && overTcp ? 4 : 1;
    int lastRun = 0;
    int first = piece->GetFreeBlocks(&lastRun, &count);
    if (lastRun) SetRequested(pieceIndex);
    *begin = static_cast<uint32_t>(first) * kBlockSize;
    uint32_t rest = piece->GetLength() - *begin;
    uint64_t asked = static_cast<uint64_t>(count) * kBlockSize;
    *length = asked < rest ? static_cast<uint32_t>(asked) : rest;
    return 0;
}

int CTask::GetRequest(const PeerKey& key, uint8_t message[17]) {
    AutoPtr<CPeer> peer;
    if (!IsReady() || !m_peers.FindPeer(key, peer)) return -1;
    CEngineAutoLock requests(&m_requestLock);
    // Every slot taken: the next request waits for an answer, a cancel or a time-out.
    if (peer->m_requestCount >= peer->RequestLimit()) {
        peer->SetStatus(3);
        return -1;
    }
    int index = m_background.load() ? GetNextPartialPiece(peer.get()) : -1;
    if (index < 0) index = GetNextIndex(peer.get());
    if (index < 0) return -1;
    uint32_t begin = 0, length = 0;
    int result = makeRequest(peer.get(), index, &begin, &length, false);
    if (result < 0) return result;
    // In the end game a block may come round again that this peer is already asked for.
    for (int slot = 0; slot < peer->m_requestCount; ++slot) {
        if (peer->m_requestPiece[slot] == index && peer->m_requestBegin[slot] == static_cast<int32_t>(begin)) return -1;
    }
    putBE32(message, 13);
    message[4] = 6;
    putBE32(message + 5, static_cast<uint32_t>(index));
    putBE32(message + 9, begin);
    putBE32(message + 13, length);
    AddPeerRequest(peer.get(), static_cast<uint32_t>(index), begin);
    return 0;
}

int CTask::GetAgentRequest(const PeerKey& key, AgentRequest* request) {
    AutoPtr<CPeer> peer;
    if (!request || !IsReady() || !m_peers.FindPeer(key, peer)) return 0;
    CEngineAutoLock requests(&m_requestLock);
    if (peer->m_requestCount >= peer->RequestLimit()) return 0;
    int index = GetNextIndexForAgent(peer.get());
    if (index < 0) return 0;
    uint32_t begin = 0, length = 0;
    if (makeRequest(peer.get(), index, &begin, &length, true) < 0) return 0;
    request->start = static_cast<uint64_t>(index) * m_pieceLength.load() + begin;
    request->length = length;
    AddPeerRequest(peer.get(), static_cast<uint32_t>(index), begin);
    return 1;
}

// ---- request tracking ----

int CTask::AddPeerRequest(CPeer* peer, uint32_t index, uint32_t begin) {
    CEngineAutoLock guard(&m_requestLock);
    if (peer->m_requestCount >= peer->RequestLimit()) return 0;
    int slot = peer->m_requestCount++;
    peer->m_requestPiece[slot] = static_cast<int32_t>(index);
    peer->m_requestBegin[slot] = static_cast<int32_t>(begin);
    peer->m_requestTime[slot] = VexoGetTickCount();
    if (peer->m_requestCount == peer->RequestLimit()) peer->SetStatus(3);
    return 1;
}

int CTask::removeRequestLocked(CPeer* peer, uint32_t index, uint32_t begin, bool needFullBlocks,
                               uint32_t length) {
    if (needFullBlocks) {
        if (length == 0) return 0;  // an empty answer would free the slot without bringing anything
        uint32_t count = m_pieceCount.load();
        bool lastPiece = count > 0 && index == count - 1;
        if (!lastPiece && length % kBlockSize != 0) return 0;
    }
    for (int slot = 0; slot < peer->m_requestCount; ++slot) {
        if (peer->m_requestPiece[slot] != static_cast<int32_t>(index) ||
            peer->m_requestBegin[slot] != static_cast<int32_t>(begin)) {
            continue;
        }
        int last = peer->m_requestCount - 1;
        peer->m_requestPiece[slot] = peer->m_requestPiece[last];
        peer->m_requestBegin[slot] = peer->m_requestBegin[last];
        peer->m_requestTime[slot] = peer->m_requestTime[last];
        peer->m_requestPiece[last] = -1;
        peer->m_requestBegin[last] = -1;
        peer->m_requestTime[last] = 0;
        peer->m_requestCount = last;
        peer->SetStatus(2);
        return 1;
    }
    return 0;
}

int CTask::RemovePeerRequest(const PeerKey& key, uint32_t index, uint32_t begin) {
    AutoPtr<CPeer> peer;
    if (!m_peers.FindPeer(key, peer)) return 0;
    CEngineAutoLock guard(&m_requestLock);
    return removeRequestLocked(peer.get(), index, begin, false, 0);
}

int CTask::MatchResponse(const PeerKey& key, uint32_t index, uint32_t begin, uint32_t length) {
    AutoPtr<CPeer> peer;
    if (!m_peers.FindPeer(key, peer)) return 0;
    CEngineAutoLock guard(&m_requestLock);
    return removeRequestLocked(peer.get(), index, begin, true, length);
}

int CTask::GetPeerRequestCount(const PeerKey& key) {
    AutoPtr<CPeer> peer;
    if (!m_peers.FindPeer(key, peer)) return 0;
    CEngineAutoLock guard(&m_requestLock);
    return peer->m_requestCount;
}

int CTask::CancelRequest(const PeerKey& key, uint32_t index, uint32_t begin, uint32_t length) {
    bool inTable = false;
    {
        CEngineAutoLock guard(&m_pieceLock);
        auto it = m_pieces.find(index);
        if (it != m_pieces.end()) {
            inTable = true;
            int first = static_cast<int>(begin / kBlockSize);
            int blocks = static_cast<int>((static_cast<uint64_t>(length) + kBlockSize - 1) / kBlockSize);
            uint32_t held = it->second->GetDownloadedSize();
            for (int b = first; b < first + blocks; ++b) it->second->ResetBlock(b);
            m_pendingBytes -= held - it->second->GetDownloadedSize();
        }
    }
    // Outside the piece lock (the request lock comes first). When the piece is gone (written or
    // dropped) the peer's slot is freed all the same.
    RemovePeerRequest(key, index, begin);
    if (!inTable) return 0;
    ClearRequested(index);
    return 1;
}

int CTask::CancelPeerRequests(const PeerKey& key) {
    AutoPtr<CPeer> peer;
    if (!m_peers.FindPeer(key, peer)) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    {
        CEngineAutoLock guard(&m_requestLock);
        for (int slot = 0; slot < peer->m_requestCount; ++slot) {
            slots.emplace_back(static_cast<uint32_t>(peer->m_requestPiece[slot]),
                               static_cast<uint32_t>(peer->m_requestBegin[slot]));
        }
    }
    for (const auto& [index, begin] : slots) CancelRequest(key, index, begin, kBlockSize);
    return static_cast<int>(slots.size());
}

void CTask::CheckPieces() {
    {
        CEngineAutoLock guard(&m_pieceLock);
        for (auto it = m_pieces.begin(); it != m_pieces.end();) {
            if (HasPiece(it->first)) {
                m_pendingBytes -= it->second->GetDownloadedSize();
                it->second->Release();
                it = m_pieces.erase(it);
                continue;
            }
            if (!it->second->IsComplete() && it->second->CheckTimeout()) ClearRequested(it->first);
            ++it;
        }
    }
    ExpirePeerRequests();
}

// A request slot is never overwritten, so a slot whose answer was lost would block its peer for good; the
// sweep frees the slots older than the block time-out (their blocks were re-opened above).
int CTask::ExpirePeerRequests() {
    uint32_t now = VexoGetTickCount();
    int freed = 0;
    AutoPtr<CPeer> peer;
    for (uint32_t n = 0; m_peers.GetPeerByIndex(n, peer); ++n) {
        CEngineAutoLock guard(&m_requestLock);
        for (int slot = peer->m_requestCount - 1; slot >= 0; --slot) {
            if (static_cast<int32_t>(now - peer->m_requestTime[slot]) <= static_cast<int32_t>(CPiece::BLOCK_TIMEOUT_MS)) {
                continue;
            }
            freed += removeRequestLocked(peer.get(), static_cast<uint32_t>(peer->m_requestPiece[slot]),
                                         static_cast<uint32_t>(peer->m_requestBegin[slot]), false, 0);
        }
    }
    return freed;
}

// ---- peers that send bad data ----

void CTask::blameFailedPiece(const CPiece& piece, const uint8_t* data) {
    FailedCopy copy;
    std::set<PeerKey> sources;
    for (int b = 0; b < piece.GetBlockCount(); ++b) {
        copy.sources.push_back(piece.BlockSource(b));
        sources.insert(piece.BlockSource(b));
        std::array<uint8_t, 20> digest{};
        Sha1Digest(data + static_cast<size_t>(b) * kBlockSize, piece.BlockSize(b), digest.data());
        copy.digests.push_back(digest);
    }
    std::lock_guard<std::mutex> guard(m_banLock);
    if (sources.size() == 1) {
        banPeerLocked(*sources.begin(), piece.GetIndex());
        return;
    }
    WriteLog(2, "piece %u from %zu peers failed its check: asked of other peers first\n", piece.GetIndex(),
             sources.size());
    m_failedCopies[piece.GetIndex()].push_back(std::move(copy));
    m_hasFailedCopies.store(true);
}

void CTask::settleFailedPiece(uint32_t index, const CPiece& piece, const uint8_t* data) {
    std::lock_guard<std::mutex> guard(m_banLock);
    auto it = m_failedCopies.find(index);
    if (it == m_failedCopies.end()) return;
    for (const FailedCopy& copy : it->second) {
        for (int b = 0; b < piece.GetBlockCount() && static_cast<size_t>(b) < copy.sources.size(); ++b) {
            std::array<uint8_t, 20> digest{};
            Sha1Digest(data + static_cast<size_t>(b) * kBlockSize, piece.BlockSize(b), digest.data());
            if (digest != copy.digests[b]) banPeerLocked(copy.sources[b], index);
        }
    }
    m_failedCopies.erase(it);
    m_hasFailedCopies.store(!m_failedCopies.empty());
}

void CTask::banPeerLocked(const PeerKey& key, uint32_t index) {
    AutoPtr<CPeer> peer;
    if (m_peers.FindPeer(key, peer)) {
        uint8_t id[20];
        peer->GetPeerId(id);
        m_bannedIds.insert(std::string(reinterpret_cast<const char*>(id), 20));
        if (peer->IsOpenedHere()) m_bannedAddresses.emplace(peer->Address(), peer->Port());
    } else if (key.address != 0) {
        m_bannedAddresses.emplace(key.address, key.port);
    }
    if (std::find(m_bannedToClose.begin(), m_bannedToClose.end(), key) == m_bannedToClose.end()) {
        m_bannedToClose.push_back(key);
    }
    char text[16] = {0};
    in_addr address{key.address};
    inet_ntop(AF_INET, &address, text, sizeof text);
    WriteLog(1, "peer %s:%u sent bad data for piece %u: banned from the task\n", text,
             static_cast<unsigned>(ntohs(key.port)), index);
}

int CTask::IsPeerBanned(uint32_t address, uint16_t port, const uint8_t* id) const {
    std::lock_guard<std::mutex> guard(m_banLock);
    if (m_bannedAddresses.count({address, port})) return 1;
    return id && m_bannedIds.count(std::string(reinterpret_cast<const char*>(id), 20)) ? 1 : 0;
}

std::vector<PeerKey> CTask::TakeBannedPeers() {
    std::lock_guard<std::mutex> guard(m_banLock);
    std::vector<PeerKey> out;
    out.swap(m_bannedToClose);
    return out;
}

void CTask::skipSuspectPieces(const PeerKey& key, std::vector<uint8_t>& requested) const {
    if (!m_hasFailedCopies.load()) return;
    std::lock_guard<std::mutex> guard(m_banLock);
    for (const auto& [index, copies] : m_failedCopies) {
        if (index / 8 >= requested.size()) continue;
        for (const FailedCopy& copy : copies) {
            if (std::find(copy.sources.begin(), copy.sources.end(), key) == copy.sources.end()) continue;
            requested[index / 8] |= static_cast<uint8_t>(0x80u >> (index % 8));
            break;
        }
    }
}

int CTask::InitSeedPeer(const PeerKey& key) {
    AutoPtr<CPeer> peer;
    if (!m_state || !IsReady() || !m_peers.FindPeer(key, peer)) return 0;
    peer->InitFullBitField(m_state->GetBitFieldBytes());
    return 1;
}

int CTask::DelPeer(const PeerKey& key) {
    int32_t download = 0, upload = 0;
    if (m_peers.DelPeer(key, &download, &upload) != 0) return -1;
    m_downloadSum += download;
    m_uploadSum += upload;
    return 0;
}

// ---- counters and pacing ----

// An acceleration server's bytes stay out of the task's download sum, as they do when it leaves.
void CTask::AddDownloaded(const PeerKey& key, int32_t bytes) {
    AutoPtr<CPeer> peer;
    if (!m_peers.FindPeer(key, peer)) return;
    peer->AddDownloaded(bytes);
    if (!peer->IsAccServer()) m_downloadSum += bytes;
}

void CTask::AddUploaded(int32_t bytes) { m_uploadSum += bytes; }

uint32_t CTask::GetDownloadSpeed() const { return CSpeedCounter::PerSecond(m_downloadSum.load()); }

uint32_t CTask::GetUploadSpeed() const { return CSpeedCounter::PerSecond(m_uploadSum.load()); }

void CTask::Pacer::SetLimit(uint32_t bytesPerMs) {
    if (limit.load() == bytesPerMs) return;
    limit.store(bytesPerMs);
    interval.store(bytesPerMs ? packetSize.load() / bytesPerMs : 0);
    OnPacket(0);
}

void CTask::Pacer::OnPacket(uint32_t size) {
    if (size >= 1) packetSize.store(size);
    uint32_t rate = limit.load();
    if (rate == 0) return;
    uint32_t step = packetSize.load() / rate;
    interval.store(step);
    uint32_t now = VexoGetTickCount();
    uint32_t due = next.load();
    // Idle time beyond two intervals is not banked: the next packet is due one interval from now.
    if (due == 0 || static_cast<int64_t>(static_cast<int32_t>(now - due)) > 2 * static_cast<int64_t>(step)) {
        next.store(now + step);
    } else {
        next.store(due + step);
    }
}

int CTask::Pacer::IsPaced() const {
    if (limit.load() == 0) return 0;
    return static_cast<int32_t>(next.load() - VexoGetTickCount()) > 0 ? 1 : 0;
}

int CTask::InitUploadLimit() {
    m_uploadPacer.SetLimit(static_cast<uint32_t>(m_uploadLimitByte) * 4);
    return m_uploadPacer.limit.load() != 0 ? 1 : 0;
}

void CTask::SetUploadLimit(uint32_t bytesPerMs) { m_uploadPacer.SetLimit(bytesPerMs); }
void CTask::SetDownloadLimit(uint32_t bytesPerMs) { m_downloadPacer.SetLimit(bytesPerMs); }
void CTask::OnUploadPacket(uint32_t size) { m_uploadPacer.OnPacket(size); }
void CTask::OnDownloadPacket(uint32_t size) { m_downloadPacer.OnPacket(size); }
int CTask::IsUploadPaced() const { return m_uploadPacer.IsPaced(); }
int CTask::IsDownloadPaced() const { return m_downloadPacer.IsPaced(); }

int CTask::AddAgentBytes(uint32_t bytes) { return m_state ? m_state->AddAgentBytes(bytes) : 0; }
int CTask::ResetAgentBytes() { return m_state ? m_state->ResetAgentBytes() : 0; }

// ---- the HTTP source ----

void CTask::SetAgentShareId(const uint8_t sourceHash[20]) {
    std::lock_guard<std::mutex> guard(m_textLock);
    memcpy(m_agentShareId, sourceHash, 20);
    m_agentShared.store(1);
}

void CTask::SetAgentShareUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_agentShareUrl = url;
    m_agentShared.store(1);
}

int CTask::GetAgentShareId(uint8_t out[20]) const {
    std::lock_guard<std::mutex> guard(m_textLock);
    if (!m_agentShared.load()) return 0;
    memcpy(out, m_agentShareId, 20);
    return 1;
}

int CTask::GetAgentShareUrl(std::string* out) const {
    std::lock_guard<std::mutex> guard(m_textLock);
    if (!m_agentShared.load()) return 0;
    if (out) *out = m_agentShareUrl;
    return 1;
}

std::string CTask::GetAgentShareIdText() const {
    std::lock_guard<std::mutex> guard(m_textLock);
    if (!m_agentShared.load()) return "";
    size_t n = 0;
    while (n < 20 && m_agentShareId[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(m_agentShareId), n);
}
