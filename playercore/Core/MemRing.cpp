/*
 * Cuts one zeroed block into equal slots and hands out pointers to their descriptors. WriteSlot
 * and ReadSlot only look, so repeated calls return the same slot until Commit moves an index. Init
 * and Free drop the block and the descriptors, so slot pointers must not be used after either.
 */
#include "playercore/Core/MemRing.h"

#include <cstdlib>
#include <limits>

namespace ios_vexo_player {

CMemRing::~CMemRing() { Free(); }

int CMemRing::Init(int32_t slotSize, int32_t count) {
    CAutoLock lock(&m_lock);
    Free();
    // Dividing the limit avoids overflowing the product: for 3 slots of 1,000,000,000 bytes,
    // 2147483647 / 3 is 715827882, so the size is refused.
    if (slotSize <= 0 || count <= 0 || slotSize > std::numeric_limits<int32_t>::max() / count) return -1;
    m_total = slotSize * count;
    m_data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_total), 1));
    if (!m_data) {
        m_total = 0;
        return -1;
    }
    m_slots.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) m_slots[static_cast<size_t>(i)] = {i, m_data + i * slotSize, slotSize};
    m_capacity = count;
    m_write = m_read = m_count = 0;
    return 0;
}

MemRingSlot* CMemRing::WriteSlot() {
    CAutoLock lock(&m_lock);
    if (m_capacity == 0 || m_count == m_capacity) return nullptr;
    return &m_slots[static_cast<size_t>(m_write)];
}

MemRingSlot* CMemRing::ReadSlot() {
    CAutoLock lock(&m_lock);
    if (m_count == 0) return nullptr;
    return &m_slots[static_cast<size_t>(m_read)];
}

int CMemRing::Commit(const MemRingSlot* slot) {
    CAutoLock lock(&m_lock);
    if (!slot || m_capacity == 0) return -1;
    // Equal indices mean either empty or full, and the count tells which. With 3 slots, three
    // fills bring m_write back to 0 with a count of 3; the next commit moves m_read to 1 and
    // leaves 2.
    if (m_write == m_read && m_count != 0) {
        --m_count;
        m_read = (m_read + 1) % m_capacity;
        return 0;
    }
    if (slot->index == m_write) {
        ++m_count;
        m_write = (m_write + 1) % m_capacity;
        return 0;
    }
    if (slot->index == m_read) {
        --m_count;
        m_read = (m_read + 1) % m_capacity;
        return 0;
    }
    return -1;
}

int CMemRing::Count() {
    CAutoLock lock(&m_lock);
    return m_count;
}

bool CMemRing::Owns(const MemRingSlot* slot) {
    CAutoLock lock(&m_lock);
    return slot && slot->index >= 0 && slot->index < m_capacity && slot == &m_slots[static_cast<size_t>(slot->index)];
}

void CMemRing::Free() {
    CAutoLock lock(&m_lock);
    std::free(m_data);
    m_data = nullptr;
    m_slots.clear();
    m_total = 0;
    m_capacity = 0;
    m_write = m_read = m_count = 0;
}

}  // namespace ios_vexo_player
