#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The in-memory copy of a task's download-state file (".mem" in the seed folder): the task length, one
// bit per piece (most significant bit first), the downloaded count and the bytes that came through the
// HTTP agent, all little-endian. The file is replaced whole and atomically on every write.
class CMem {
public:
    // How the last Init found the file on disk.
    enum LoadState { kNotLoaded, kLoaded, kMissing, kDiscarded };

    explicit CMem(const std::string& name);
    CMem(const CMem&) = delete;
    CMem& operator=(const CMem&) = delete;

    // 1 when a state is in memory (loaded, or empty because no usable file was found), 0 for a zero
    // length or piece length or when the file can be neither read nor created. A missing file is created
    // empty (kMissing) and loads as nothing downloaded. A file of the wrong size or with bits past the last piece is not trusted:
    // it loads as an empty state, LastLoadState() says kDiscarded and the log hook is told.
    int Init(uint64_t length, uint32_t pieceLength);
    void InitFull(uint64_t length, uint32_t pieceLength);
    bool MemFileExists() const;
    // 1 written, -1 on failure (the old file stays), 0 when there is no state.
    int WriteMemFile();
    void Remove();

    bool HasPiece(uint32_t index) const;
    int SetPiece(uint32_t index);
    int SetDownLength(uint64_t count);
    int IsComplete();
    int AddAgentBytes(uint32_t count);
    int ResetAgentBytes();

    uint32_t GetBitFieldBytes() const;
    // The bit field in memory; stable while no other thread changes the state. Prefer CopyBitField.
    const uint8_t* GetBitField() const;
    // Copies up to size bytes of the bit field; answers the number copied.
    uint32_t CopyBitField(uint8_t* out, uint32_t size) const;
    uint64_t GetDownloaded() const;
    uint64_t GetAgentBytes() const;
    uint64_t GetLength() const;
    uint32_t GetPieceCount() const;
    LoadState LastLoadState() const;
    std::string FilePath() const;

private:
    void buildLocked(uint64_t length, uint32_t pieceLength);
    void storeLocked(size_t offset, uint64_t value);
    int writeLocked();

    mutable std::mutex m_lock;
    std::string m_name;
    uint64_t m_length = 0;
    uint32_t m_pieceLength = 0;
    uint32_t m_pieceCount = 0;
    uint64_t m_downloaded = 0;
    uint32_t m_bitFieldBytes = 0;
    std::vector<uint8_t> m_buffer;  // the file image; empty when there is no state
    uint64_t m_agentBytes = 0;
    LoadState m_loadState = kNotLoaded;
};
