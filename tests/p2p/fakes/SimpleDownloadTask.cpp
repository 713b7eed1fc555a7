/*
 * Implements a download task over a single data file, plus the helpers that build its
 * surroundings. SetUpSimpleTaskEngine prepares folders, settings and database and registers the
 * maker of these tasks; MakeTestSeed and InstallTestSeed then supply the seed that Init checks and
 * loads. Once Init has marked the task ready, WriteData stores pieces and records them in the
 * state, and ReadData serves only ranges whose pieces are recorded.
 */
#include "tests/p2p/fakes/SimpleDownloadTask.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Mem.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/VexoFile.h"

SimpleDownloadTask::SimpleDownloadTask(const uint8_t hash[20], const std::string& dataPath) {
    SetHash(hash);
    m_type = TASK_TYPE_LINK;
    // The folder keeps its slash: "/tmp/a/movie.mp4" splits into "/tmp/a/" and "movie.mp4". A bare
    // name leaves the folder empty.
    size_t slash = dataPath.rfind('/');
    m_dataFolder = slash == std::string::npos ? std::string() : dataPath.substr(0, slash + 1);
    m_dataFileName = slash == std::string::npos ? dataPath : dataPath.substr(slash + 1);
    std::string name = HashToHex(hash);
    m_seed = std::make_unique<CSeed>(name);
    m_state = std::make_unique<CMem>(name);
}

int SimpleDownloadTask::Init(int /*mode*/) {
    // Without a seed this is no error, but the task is not marked ready here.
    if (!m_seed->SeedFileExists()) return 0;
    uint8_t digest[20];
    // The task's hash is compared with the digest of the piece table, so a seed filed under the
    // wrong name is refused before it shapes the state or the data file.
    if (!m_seed->Load() || !m_seed->GetPiecesHash(digest) || memcmp(digest, GetHash().bytes, 20) != 0) return -1;
    if (!m_state->Init(m_seed->GetLength(), m_seed->GetPieceLength())) return -1;
    SetupFromSeed();
    if (!CreateDataFile()) return -1;
    ComputePlayEndCount();
    MarkReady();
    return IsComplete() ? 1 : 0;
}

int32_t SimpleDownloadTask::ReadData(uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset,
                                     int forPeer) {
    if (!IsReady() || !buffer) return -1;
    uint64_t pieceLength = GetPieceLength();
    uint64_t position = index * pieceLength + offset;
    uint64_t total = GetFileLength();
    if (position >= total) return -2;
    if (length > total - position) length = static_cast<uint32_t>(total - position);
    // This must precede the next line, where a zero length at position 0 would wrap below zero.
    if (length == 0) return 0;
    // A range may cross pieces, and all of them must be present: with pieces of 65536, 1000 bytes
    // from position 65000 end at 65999 and need pieces 0 and 1. If one is missing, nothing is read
    // and the answer is 0.
    uint64_t last = (position + length - 1) / pieceLength;
    for (uint64_t i = position / pieceLength; i <= last; ++i) {
        if (!HasPiece(static_cast<uint32_t>(i))) return 0;
    }
    int32_t got = DataFile(0)->Read(position, buffer, length);
    if (got > 0 && forPeer == 1) AddUploadedBytes(static_cast<uint64_t>(got));
    return got;
}

int32_t SimpleDownloadTask::WriteData(const uint8_t* buffer, uint32_t length, uint32_t index, uint32_t offset) {
    if (!IsReady()) return -1;
    if (m_failNextWrite) {
        // The failure is used up by one write and leaves file, state and counters untouched.
        m_failNextWrite = false;
        return -1;
    }
    uint64_t position = static_cast<uint64_t>(index) * GetPieceLength() + offset;
    int32_t written = DataFile(0)->Write(position, buffer, length);
    if (written < 0) return written;
    // One write marks the whole piece, so the caller must pass a complete piece. The state is
    // marked and saved only after the data write succeeded, so a failed write never records a
    // piece.
    if (m_state->SetPiece(index)) m_state->SetDownLength(length);
    m_state->WriteMemFile();
    AddDownloadedBytes(length);
    {
        std::lock_guard<std::mutex> guard(m_orderLock);
        m_written.push_back(index);
    }
    // Called after m_orderLock is released, so code reached from here can call WrittenOrder
    // without a deadlock.
    OnPieceWritten(index);
    if (IsComplete()) RenameFiles();
    return written;
}

std::vector<uint32_t> SimpleDownloadTask::WrittenOrder() {
    std::lock_guard<std::mutex> guard(m_orderLock);
    return m_written;
}

TestSeed MakeTestSeed(const std::vector<uint8_t>& data, uint32_t pieceLength, const std::string& name,
                      const std::string& announce) {
    std::string pieces;
    // The last piece may be short: 150000 bytes in pieces of 65536 give three digests, the last
    // over 18928 bytes. pieceLength must not be 0, or the loop would never advance.
    for (size_t at = 0; at < data.size(); at += pieceLength) {
        size_t size = std::min<size_t>(pieceLength, data.size() - at);
        uint8_t digest[20];
        Sha1Digest(data.data() + at, size, digest);
        pieces.append(reinterpret_cast<const char*>(digest), 20);
    }
    auto text = [](const std::string& s) { return std::to_string(s.size()) + ":" + s; };
    auto number = [](uint64_t n) { return "i" + std::to_string(n) + "e"; };
    TestSeed seed;
    // Bencoded dictionaries need their keys in sorted order, so the order of these parts matters.
    // A text is written as 9:movie.mp4 and a number as i42e.
    seed.bytes = "d8:announce" + text(announce) + "4:infod6:length" + number(data.size()) + "4:name" + text(name) +
                 "12:piece length" + number(pieceLength) + "6:pieces" + text(pieces) + "ee";
    // Taken over the piece table alone, not over the info dictionary; Init compares against the
    // same digest.
    Sha1Digest(pieces.data(), pieces.size(), seed.hash);
    return seed;
}

bool InstallTestSeed(const TestSeed& seed) {
    std::string path = EngineFolders::TorrentPath() + HashToHex(seed.hash) + ".torrent";
    return WriteFileAtomically(path, seed.bytes.data(), seed.bytes.size()) == 0;
}

std::vector<uint8_t> MakeTestContent(size_t length, uint32_t seed) {
    std::vector<uint8_t> data(length);
    std::mt19937 random(seed);
    // The standard fixes the generator's sequence, so a given seed yields the same bytes
    // everywhere.
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    return data;
}

std::string SetUpSimpleTaskEngine(const char* prefix, std::atomic<uint32_t>& clock) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder name from here on.
    if (!mkdtemp(pattern.data())) return {};
    const std::string root = pattern + "/";
    EngineSettings settings;
    settings.tempFolder = root + "tmp/";
    settings.homeFolder = root + "home/";
    // The clock is captured by reference and must outlive every use of these settings.
    settings.tickCount = [&clock] { return clock.load(); };
    settings.currentTime = [] { return int64_t{1700000000}; };
    SetEngineSettings(settings);
    mkdir((root + "tmp").c_str(), 0777);
    mkdir((root + "media").c_str(), 0777);
    // The data folder is set before the database path is asked for in the next step.
    EngineFolders::SetDataFolder(root + "engine");
    if (!CDbTaskConfig::Instance()->OpenDataBase(EngineFolders::TaskDbPath())) return {};
    TaskMakers makers;
    makers.linkTask = [](const uint8_t hash[20], const std::string& path) -> CTask* {
        return new SimpleDownloadTask(hash, path);
    };
    CTaskMgr::SetTaskMakers(makers);
    return root;
}
