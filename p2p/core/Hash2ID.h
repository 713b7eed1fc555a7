#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "p2p/core/EngineLock.h"
#include "p2p/core/Utility.h"

// Gives each task hash a small numeric id for commands and records: its position in a list that only
// grows while the engine runs, plus 1000. Push appends under the lock; Get reads without it. Entries are
// kept in blocks that never move and the count is published after the entry is written, so a Get that
// races a Push sees either the whole new entry or not yet the entry, never a torn one.
class CHash2ID {
public:
    static constexpr int kFirstId = 1000;
    static constexpr size_t kBlockEntries = 1024;
    static constexpr size_t kMaxBlocks = 1024;  // room for about a million hashes

    static CHash2ID* Instance();
    static void FreeInstance();

    // Appends the hash unless the list already holds it.
    void Push(const _HASH& hash);
    void Push(const uint8_t hash[20]);
    // The hash's id, or -1 when it is not listed.
    int Get(const _HASH& hash) const;
    int Get(const uint8_t hash[20]) const;
    // The hash at a position of the list (id - kFirstId); false past the end.
    bool GetHashAt(size_t position, _HASH* out) const;
    size_t GetCount() const { return m_count.load(std::memory_order_acquire); }

    CHash2ID(const CHash2ID&) = delete;
    CHash2ID& operator=(const CHash2ID&) = delete;

private:
    CHash2ID() = default;
    ~CHash2ID();

    int find(const uint8_t hash[20], size_t count) const;

    CEngineLock m_lock;
    std::atomic<_HASH*> m_blocks[kMaxBlocks] = {};
    std::atomic<size_t> m_count{0};
};
