/*
 * Holds one piece in memory while its blocks arrive, and picks which blocks to request next.
 * Parallel arrays keep a buffer, state, source and request time for each block. GetFreeBlocks
 * marks blocks requested, WriteBlocks fills them and marks them received, and CheckTimeout or
 * ResetBlock turns them back to missing. When IsComplete() returns 1, ReadData can copy out the
 * whole piece. Buffers come from a shared pool with its own lock; the piece methods take no lock
 * themselves.
 */
#include "p2p/core/DownloadingChunk.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "p2p/core/VexoEvent.h"

namespace {

// Block buffers are recycled: pieces come and go all the time, and fresh memory for every block costs
// page faults that outweigh the copy itself. At most kKeptBlocks idle buffers (8 MiB) are kept.
class BlockPool {
public:
    static constexpr size_t kKeptBlocks = 512;

    uint8_t* Take() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_free.empty()) {
                uint8_t* block = m_free.back();
                m_free.pop_back();
                return block;
            }
        }
        // Allocated outside the lock, so other threads can use the pool meanwhile. Neither a new
        // nor a recycled buffer is cleared; WriteBlocks fills it straight away.
        return new uint8_t[CPiece::BLOCK_SIZE];
    }
    // Takes over the buffer, which the caller must not touch afterwards: it is either kept for the
    // next Take() or freed.
    void Give(uint8_t* block) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_free.size() < kKeptBlocks) {
                m_free.push_back(block);
                return;
            }
        }
        delete[] block;
    }
    ~BlockPool() {
        for (uint8_t* block : m_free) delete[] block;
    }

private:
    std::mutex m_lock;
    std::vector<uint8_t*> m_free;
};

BlockPool& Pool() {
    static BlockPool* pool = new BlockPool;  // never destroyed: pieces may outlive static destruction
    return *pool;
}

}  // namespace

// The block count rounds up, the shift by 14 being a division by 16384: a length of 40000 gives
// 56383 >> 14 = 3 blocks. The sum is done in 64 bits so that a length near the 32-bit limit does
// not wrap.
CPiece::CPiece(uint32_t length, uint32_t index, int expiryFlag)
    : m_index(index),
      m_length(length),
      m_blockCount(static_cast<int>((static_cast<uint64_t>(length) + BLOCK_SIZE - 1) >> 14)),
      m_timeout(expiryFlag == 1 ? SHORT_BLOCK_TIMEOUT_MS : BLOCK_TIMEOUT_MS) {
    // make_unique zeroes the array, so each buffer starts as null, which the other methods take to
    // mean that nothing is stored.
    m_blockData = std::make_unique<uint8_t*[]>(static_cast<size_t>(m_blockCount));
    m_blockState = std::make_unique<uint8_t[]>(static_cast<size_t>(m_blockCount));
    m_blockSource = std::make_unique<PeerKey[]>(static_cast<size_t>(m_blockCount));
    m_requestTime = std::make_unique<uint32_t[]>(static_cast<size_t>(m_blockCount));
}

CPiece::~CPiece() {
    for (int i = 0; i < m_blockCount; ++i) {
        if (m_blockData[i]) Pool().Give(m_blockData[i]);
    }
}

// Every block is full except possibly the last: in a piece of 40000 bytes, block 2 runs from 32768
// to 40000 and has 7232.
uint32_t CPiece::BlockSize(int block) const {
    uint64_t start = static_cast<uint64_t>(block) * BLOCK_SIZE;
    uint64_t end = start + BLOCK_SIZE < m_length ? start + BLOCK_SIZE : m_length;
    return static_cast<uint32_t>(end - start);
}

// The signed difference survives a wrap of the tick counter: a request at 4294967000 checked at
// 200 is 496 ms old.
bool CPiece::isStale(int block, uint32_t now) const {
    return m_blockState[block] == BLOCK_REQUESTED &&
           static_cast<int32_t>(now - m_requestTime[block]) > static_cast<int32_t>(m_timeout);
}

// Accepts data only from a block boundary and within the piece. Returns the bytes newly stored, so
// a repeated block adds 0.
uint32_t CPiece::WriteBlocks(uint32_t position, const uint8_t* data, uint32_t length, const PeerKey* from) {
    if (!data || static_cast<uint64_t>(position) + length > m_length || position % BLOCK_SIZE != 0) return 0;
    uint32_t stored = 0;
    int block = static_cast<int>(position / BLOCK_SIZE);
    uint32_t done = 0;
    while (done < length && block < m_blockCount) {
        uint32_t take = length - done < BLOCK_SIZE ? length - done : BLOCK_SIZE;
        uint32_t size = BlockSize(block);
        // Writing 20000 bytes at position 0 of a 40000-byte piece stores block 0 and stops, as the
        // remaining 3616 do not fill block 1.
        if (take < size) break;  // a short tail would leave the block partly filled
        // The first copy of a block wins, and its recorded source stays with it.
        if (!m_blockData[block]) {
            m_blockData[block] = Pool().Take();
            memcpy(m_blockData[block], data + done, size);
            if (from) m_blockSource[block] = *from;
            stored += size;
        }
        m_blockState[block] = BLOCK_RECEIVED;
        done += take;
        ++block;
    }
    return stored;
}

void CPiece::ReadData(uint8_t* destination, uint32_t position, uint32_t length) const {
    if (!destination || static_cast<uint64_t>(position) + length > m_length) return;
    uint32_t done = 0;
    while (done < length) {
        uint32_t at = position + done;
        int block = static_cast<int>(at / BLOCK_SIZE);
        // Stops silently at the first block without a buffer, leaving the rest of the destination
        // untouched; the caller has to know beforehand that the range is there.
        if (!m_blockData[block]) return;
        uint32_t inBlock = at % BLOCK_SIZE;
        // A read may start inside a block: 10 bytes at position 16380 take 4 from block 0 and 6
        // from block 1.
        uint32_t take = BlockSize(block) - inBlock;
        if (take > length - done) take = length - done;
        memcpy(destination + done, m_blockData[block] + inBlock, take);
        done += take;
    }
}

uint32_t CPiece::GetDownloadedSize() const {
    uint32_t total = 0;
    for (int i = 0; i < m_blockCount; ++i) {
        if (m_blockState[i] == BLOCK_RECEIVED) total += BlockSize(i);
    }
    return total;
}

int CPiece::IsComplete() const {
    for (int i = 0; i < m_blockCount; ++i) {
        if (m_blockState[i] != BLOCK_RECEIVED) return 0;
    }
    return 1;
}

// Received blocks count as requested here; only a missing one gives 0.
int CPiece::IsAllRequested() const {
    for (int i = 0; i < m_blockCount; ++i) {
        if (m_blockState[i] == BLOCK_MISSING) return 0;
    }
    return 1;
}

// The buffer of a received block stays: a later copy of the block then marks it received again without
// copying, and a reader of the complete piece never sees a buffer go away.
int CPiece::ResetBlock(int block) {
    if (block < 0 || block >= m_blockCount || m_blockState[block] == BLOCK_MISSING) return 0;
    m_blockState[block] = BLOCK_MISSING;
    return 1;
}

// Chooses the longest run of at most the wanted number of blocks, the earliest on a tie, and marks
// it requested. A null or non-positive count asks for one block; otherwise the count is updated
// with the result.
int CPiece::GetFreeBlocks(int* lastRun, int* count) {
    uint32_t now = VexoGetTickCount();
    int wanted = count && *count > 0 ? *count : 1;
    *lastRun = 0;

    int runs = 0, bestStart = -1, bestLength = 0;
    int i = 0;
    while (i < m_blockCount) {
        if (m_blockState[i] != BLOCK_MISSING) {
            ++i;
            continue;
        }
        int start = i, runLength = 0;
        // A run starts at a missing block but may continue over stale requests. It is cut at the
        // wanted length, so five missing blocks with 2 wanted form runs of 2, 2 and 1, and lastRun
        // becomes 0.
        while (i < m_blockCount && runLength < wanted && (m_blockState[i] == BLOCK_MISSING || isStale(i, now))) {
            ++runLength;
            ++i;
        }
        ++runs;
        if (runLength > bestLength) {
            bestStart = start;
            bestLength = runLength;
        }
    }
    if (runs > 0) {
        for (int b = bestStart; b < bestStart + bestLength; ++b) {
            m_blockState[b] = BLOCK_REQUESTED;
            m_requestTime[b] = now;
        }
        if (count) *count = bestLength;
        *lastRun = runs == 1 ? 1 : 0;
        return bestStart;
    }

    // Nothing missing: hand out a stale block again, else the block asked for longest ago (end game).
    *lastRun = 1;
    for (int b = 0; b < m_blockCount; ++b) {
        if (!isStale(b, now)) continue;
        // The new time stops this block from being stale, so the next call moves on to another
        // one.
        m_requestTime[b] = now;
        for (int later = b + 1; later < m_blockCount; ++later) {
            if (isStale(later, now)) {
                *lastRun = 0;
                break;
            }
        }
        if (count) *count = wanted;
        return b;
    }
    int oldest = -1;
    for (int b = 0; b < m_blockCount; ++b) {
        if (m_blockState[b] != BLOCK_REQUESTED) continue;
        // The signed difference finds the older request even when the tick counter wrapped between
        // the two.
        if (oldest < 0 || static_cast<int32_t>(m_requestTime[b] - m_requestTime[oldest]) < 0) oldest = b;
    }
    if (oldest < 0) oldest = 0;
    // Refreshing the time makes repeated calls rotate through the outstanding blocks. A piece of
    // length 0 has no entry to refresh.
    if (m_blockCount > 0) m_requestTime[oldest] = now;
    if (count) *count = 1;
    return oldest;
}

// Turns expired requests back into missing blocks, where GetFreeBlocks can start a run. An answer
// that arrives late is still accepted, because WriteBlocks does not look at the earlier state.
int CPiece::CheckTimeout() {
    uint32_t now = VexoGetTickCount();
    int any = 0;
    for (int i = 0; i < m_blockCount; ++i) {
        if (isStale(i, now)) {
            m_blockState[i] = BLOCK_MISSING;
            any = 1;
        }
    }
    return any;
}
