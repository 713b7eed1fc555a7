#pragma once

#include <cstdint>
#include <memory>

#include "p2p/core/Peer.h"
#include "p2p/core/RefCountedObject.h"

// One piece of a task while it downloads: its bytes in 16 KiB blocks, each block missing, requested or
// received, with the tick at which each requested block was last handed out. The piece has no lock of its
// own: its task's piece lock guards it, or the caller holds a reference and works on it alone.
class CPiece : public RefCountedObject {
public:
    static constexpr uint32_t BLOCK_SIZE = 16384;
    static constexpr uint32_t BLOCK_TIMEOUT_MS = 10000;
    static constexpr uint32_t SHORT_BLOCK_TIMEOUT_MS = 5000;
    enum BlockState : uint8_t { BLOCK_MISSING = 0, BLOCK_RECEIVED = 1, BLOCK_REQUESTED = 2 };

    // expiryFlag 1: requested blocks time out after 5000 ms instead of 10000 ms.
    CPiece(uint32_t length, uint32_t index, int expiryFlag = 0);

    // Stores the blocks the range covers, each only on its first arrival; answers the bytes newly
    // stored. The position must be a block boundary and the range must lie inside the piece. A trailing
    // part that does not fill its block is not stored, so a received block always holds all its bytes.
    // from: the peer the bytes came from, kept with each block it stores.
    uint32_t WriteBlocks(uint32_t position, const uint8_t* data, uint32_t length, const PeerKey* from = nullptr);
    // Copies the range out of the blocks, stopping at the first block that has not arrived; copies
    // nothing when the range runs past the piece end.
    void ReadData(uint8_t* destination, uint32_t position, uint32_t length) const;
    uint32_t GetDownloadedSize() const;
    int IsComplete() const;
    int IsAllRequested() const;
    int ResetBlock(int block);
    // Chooses the first block of a run to request and marks the run requested. count: in, the most
    // blocks wanted; out, the run's length (left as asked when a stale block is handed out again).
    // lastRun: 1 when this run was the last one left to hand out.
    int GetFreeBlocks(int* lastRun, int* count);
    int CheckTimeout();

    uint32_t GetIndex() const { return m_index; }
    uint32_t GetLength() const { return m_length; }
    int GetBlockCount() const { return m_blockCount; }
    uint8_t GetBlockState(int block) const { return m_blockState[block]; }
    // The peer whose bytes a block holds (a zero key when none was given).
    const PeerKey& BlockSource(int block) const { return m_blockSource[block]; }
    uint32_t GetRequestTime(int block) const { return m_requestTime[block]; }
    // Bytes block i covers.
    uint32_t BlockSize(int block) const;
    uint32_t GetTimeout() const { return m_timeout; }

private:
    ~CPiece() override;
    bool isStale(int block, uint32_t now) const;

    const uint32_t m_index;
    std::unique_ptr<uint8_t*[]> m_blockData;  // buffers of BLOCK_SIZE bytes from the block pool, or null
    std::unique_ptr<uint8_t[]> m_blockState;
    std::unique_ptr<PeerKey[]> m_blockSource;
    const uint32_t m_length;
    const int m_blockCount;
    std::unique_ptr<uint32_t[]> m_requestTime;
    const uint32_t m_timeout;
};
