/*
 * Lends fixed records out of a ring, each tied to its own stretch of one zeroed block. A producer
 * takes a record with GetFree, fills it and hands it back with Put; a consumer reads the oldest
 * with GetFilled and returns it with Release. Records are copied in and out of the slots, while
 * the payload they point to stays in place. SetProperties has to succeed before samples can flow.
 */
#include "playercore/Core/SamplePool.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace ios_vexo_player {

CSamplePool::CSamplePool(IDependency* owner) : CDependencyObject(owner) {}

CSamplePool::~CSamplePool() { std::free(m_block); }

// Copies raw bytes, so CMediaSample has to stay a type that may be copied that way.
void CSamplePool::Load(const MemRingSlot* slot, CMediaSample* out) {
    std::memcpy(static_cast<void*>(out), slot->data, sizeof(CMediaSample));
}

void CSamplePool::Store(const CMediaSample& sample) {
    std::memcpy(sample.ringSlot->data, static_cast<const void*>(&sample), sizeof(CMediaSample));
}

int CSamplePool::Count() { return m_ring.Count(); }

int CSamplePool::RingCount() { return m_ring.Count(); }

int CSamplePool::GetFree(CMediaSample* out) {
    if (!out) return PLAYER_FAILED;
    MemRingSlot* slot = m_ring.WriteSlot();
    if (!slot) return PLAYER_NOT_NOW;
    Load(slot, out);
    return 0;
}

int CSamplePool::Put(const CMediaSample& sample) {
    // The null test matters when the ring is full: WriteSlot is null then and would match a sample
    // without a slot.
    if (!sample.ringSlot || m_ring.WriteSlot() != sample.ringSlot) return PLAYER_FAILED;
    Store(sample);
    return m_ring.Commit(sample.ringSlot);
}

int CSamplePool::GetFilled(CMediaSample* out) {
    if (!out) return PLAYER_FAILED;
    MemRingSlot* slot = m_ring.ReadSlot();
    if (!slot) return PLAYER_NOT_NOW;
    Load(slot, out);
    return 0;
}

int CSamplePool::Release(const CMediaSample& sample) {
    if (!sample.ringSlot || m_ring.ReadSlot() != sample.ringSlot) return PLAYER_FAILED;
    const int result = m_ring.Commit(sample.ringSlot);
    // Set after the commit, so that a woken producer finds the slot already free.
    if (CEvent* signal = m_onRelease.load()) signal->Set();
    return result;
}

int CSamplePool::Update(const CMediaSample& sample) {
    if (!sample.ringSlot || !m_ring.Owns(sample.ringSlot)) return PLAYER_FAILED;
    Store(sample);
    return 0;
}

void CSamplePool::ReleaseAll() {
    CMediaSample sample;
    while (GetFilled(&sample) == 0) {
        if (Release(sample) != 0) break;
    }
}

int CSamplePool::SetProperties(const SamplePoolProperties* props, SamplePoolProperties* actual) {
    // Dividing avoids overflow in the check itself: with a bufferSize of 4096, 524287 records pass
    // and 524288 are refused.
    if (!props || props->count <= 0 || props->bufferSize < 0 ||
        (props->bufferSize > 0 && props->count > std::numeric_limits<int32_t>::max() / props->bufferSize)) {
        return PLAYER_FAILED;
    }
    if (m_ring.Init(static_cast<int32_t>(sizeof(CMediaSample)), props->count) != 0) return PLAYER_FAILED;
    if (actual) *actual = *props;
    std::free(m_block);
    const size_t total = static_cast<size_t>(props->count) * static_cast<size_t>(props->bufferSize);
    m_block = static_cast<uint8_t*>(std::calloc(total > 0 ? total : 1, 1));
    if (!m_block) {
        m_ring.Free();
        return PLAYER_FAILED;
    }
    // Commits every slot once to plant its record; ReleaseAll then frees the slots with the
    // records still in them.
    for (int32_t i = 0; MemRingSlot* slot = m_ring.WriteSlot(); ++i) {
        CMediaSample sample;
        sample.payload = m_block + static_cast<size_t>(i) * static_cast<size_t>(props->bufferSize);
        sample.cursor = sample.payload;
        sample.bufferSize = props->bufferSize;
        sample.dataLength = 0;
        sample.ringSlot = slot;
        Store(sample);
        m_ring.Commit(slot);
    }
    ReleaseAll();
    return 0;
}

}  // namespace ios_vexo_player
