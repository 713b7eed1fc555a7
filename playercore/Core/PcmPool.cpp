/*
 * Keeps decoded audio in equal slices of one aligned allocation and counts the bytes waiting in
 * the queue. The constructor takes each free sample, points it at its own slice, queues it with
 * length 0 and then releases them all, so the slices stay attached when samples are reused. Put,
 * Consume and ResetAll change the count under m_bytesLock.
 */
#include "playercore/Core/PcmPool.h"

#include <cstdlib>

namespace ios_vexo_player {

uint8_t* CPcmPool::AllocAligned16(size_t size) {
    auto* raw = static_cast<uint8_t*>(std::malloc(size + 16));
    if (!raw) return nullptr;
    // The advance is 1 to 16, never 0, so a byte for it exists before the block: an address ending
    // in 8 moves by 8, an aligned one by 16.
    const size_t advance = 16 - (reinterpret_cast<uintptr_t>(raw) % 16);
    uint8_t* aligned = raw + advance;
    aligned[-1] = static_cast<uint8_t>(advance);
    return aligned;
}

void CPcmPool::FreeAligned16(uint8_t* block) {
    if (!block) return;
    std::free(block - block[-1]);
}

CPcmPool::CPcmPool(IDependency* owner) : CSamplePool(owner) {
    SamplePoolProperties props{4, kBufferCount, 0};
    if (SetProperties(&props, nullptr) != 0) return;
    m_block = AllocAligned16(kBlockSize);
    if (!m_block) return;
    CMediaSample sample;
    for (int i = 0; i < kBufferCount && GetFree(&sample) == 0; ++i) {
        sample.kind = SAMPLE_AUDIO;
        sample.payload = m_block + static_cast<size_t>(i) * kBufferSize;
        sample.cursor = sample.payload;
        sample.bufferSize = kBufferSize;
        sample.dataLength = 0;
        Put(sample);
    }
    ResetAll();
}

CPcmPool::~CPcmPool() { FreeAligned16(m_block); }

int CPcmPool::Count() {
    CAutoLock lock(&m_bytesLock);
    return m_queuedBytes;
}

int CPcmPool::Put(const CMediaSample& sample) {
    CAutoLock lock(&m_bytesLock);
    const int result = CSamplePool::Put(sample);
    if (result == 0) m_queuedBytes += sample.dataLength;
    return result;
}

void CPcmPool::Consume(int n) {
    CAutoLock lock(&m_bytesLock);
    m_queuedBytes -= n;
}

void CPcmPool::ResetAll() {
    CAutoLock lock(&m_bytesLock);
    ReleaseAll();
    m_queuedBytes = 0;
}

}  // namespace ios_vexo_player
