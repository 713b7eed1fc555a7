#pragma once
// A lock-protected ring of equal slots: the producer fills at the write index, the consumer empties at
// the read index, and both advance only through Commit.
#include <cstdint>
#include <vector>

#include "playercore/Core/Lock.h"

namespace ios_vexo_player {

struct MemRingSlot {
    int32_t index;
    uint8_t* data;
    int32_t size;
};

class CMemRing {
public:
    CMemRing() = default;
    CMemRing(const CMemRing&) = delete;
    CMemRing& operator=(const CMemRing&) = delete;
    virtual ~CMemRing();

    // Allocates `count` zeroed slots of `slotSize` bytes; 0, or -1 for a bad size or count.
    int Init(int32_t slotSize, int32_t count);
    // The slot at the write index, or null when the ring is full.
    MemRingSlot* WriteSlot();
    // The slot at the read index, or null when the ring is empty.
    MemRingSlot* ReadSlot();
    // Marks a slot filled (the write slot) or consumed (the read slot); -1 for any other slot.
    // On a full ring every commit consumes the oldest slot.
    int Commit(const MemRingSlot* slot);
    int Count();
    // Whether `slot` is one of this ring's descriptors.
    bool Owns(const MemRingSlot* slot);
    int Capacity() const { return m_capacity; }
    void Free();

private:
    CLock m_lock;
    int32_t m_write = 0;
    int32_t m_read = 0;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    std::vector<MemRingSlot> m_slots;
    uint8_t* m_data = nullptr;
    int32_t m_total = 0;
};

}  // namespace ios_vexo_player
