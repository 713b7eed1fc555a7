/*
 * Maps a 20-byte hash to a number by its position in an append-only list of fixed blocks. Push
 * checks for duplicates and appends under a lock, while Get and GetHashAt rely on the published
 * count and take no lock. Lookups compare entry by entry, so their cost grows with the list.
 */
#include "p2p/core/Hash2ID.h"

#include <cstring>
#include <mutex>

#include "p2p/core/EngineLog.h"

namespace {

std::mutex g_instanceLock;
std::atomic<CHash2ID*> g_instance{nullptr};

}  // namespace

CHash2ID* CHash2ID::Instance() {
    if (CHash2ID* current = g_instance.load(std::memory_order_acquire)) return current;
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance.load(std::memory_order_relaxed))
        g_instance.store(new CHash2ID, std::memory_order_release);
    return g_instance.load(std::memory_order_relaxed);
}

void CHash2ID::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // Pointers handed out by Instance before this dangle afterwards; a later Instance call starts
    // an empty list.
    delete g_instance.exchange(nullptr);
}

CHash2ID::~CHash2ID() {
    for (auto& block : m_blocks) delete[] block.load(std::memory_order_relaxed);
}

int CHash2ID::find(const uint8_t hash[20], size_t count) const {
    // The caller passes a count it loaded with acquire or under the lock, so every block below it
    // is allocated. Position 1030 is block 1, entry 6, and gives id 2030.
    for (size_t i = 0; i < count; ++i) {
        const _HASH* block = m_blocks[i / kBlockEntries].load(std::memory_order_acquire);
        if (memcmp(block[i % kBlockEntries].bytes, hash, 20) == 0) return static_cast<int>(i) + kFirstId;
    }
    return -1;
}

void CHash2ID::Push(const _HASH& hash) { Push(hash.bytes); }

void CHash2ID::Push(const uint8_t hash[20]) {
    if (!hash) return;
    CEngineAutoLock guard(&m_lock);
    size_t count = m_count.load(std::memory_order_relaxed);
    // A repeated hash keeps its first id.
    if (find(hash, count) >= 0) return;
    // With 1024 entries stored, the next one goes to block 1, entry 0, and that block is allocated
    // now.
    size_t blockIndex = count / kBlockEntries;
    if (blockIndex >= kMaxBlocks) {
        WriteLog(1, "CHash2ID: the id list is full\n");
        return;
    }
    _HASH* block = m_blocks[blockIndex].load(std::memory_order_relaxed);
    if (!block) {
        block = new _HASH[kBlockEntries];
        m_blocks[blockIndex].store(block, std::memory_order_release);
    }
    memcpy(block[count % kBlockEntries].bytes, hash, 20);
    // This must come after the copy: a reader that sees the new count then also sees the entry's
    // bytes.
    m_count.store(count + 1, std::memory_order_release);
}

int CHash2ID::Get(const _HASH& hash) const { return Get(hash.bytes); }

int CHash2ID::Get(const uint8_t hash[20]) const {
    if (!hash) return -1;
    return find(hash, m_count.load(std::memory_order_acquire));
}

bool CHash2ID::GetHashAt(size_t position, _HASH* out) const {
    if (!out || position >= m_count.load(std::memory_order_acquire)) return false;
    const _HASH* block = m_blocks[position / kBlockEntries].load(std::memory_order_acquire);
    *out = block[position % kBlockEntries];
    return true;
}
