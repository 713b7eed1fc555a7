#pragma once
// The audio renderer's thirty decoded-audio buffers of 288,000 bytes in one 16-byte aligned block,
// with the count of queued bytes.
#include <cstddef>
#include <cstdint>

#include "playercore/Core/SamplePool.h"

namespace ios_vexo_player {

class CPcmPool : public CSamplePool {
public:
    static constexpr int kBufferCount = 30;
    static constexpr int32_t kBufferSize = 288000;
    static constexpr size_t kBlockSize = static_cast<size_t>(kBufferCount) * kBufferSize;

    explicit CPcmPool(IDependency* owner = nullptr);
    ~CPcmPool() override;

    // Queued bytes.
    int Count() override;
    // Adds the sample's data length to the queued bytes.
    int Put(const CMediaSample& sample) override;
    // Takes n bytes off the queued count (the audio output consumed them).
    void Consume(int n);
    // Releases every sample and clears the queued bytes.
    void ResetAll();

    const uint8_t* Block() const { return m_block; }

    // An allocation whose address is a multiple of 16; the advance is kept in the byte before it.
    static uint8_t* AllocAligned16(size_t size);
    static void FreeAligned16(uint8_t* block);

private:
    CLock m_bytesLock;
    int m_queuedBytes = 0;
    uint8_t* m_block = nullptr;
};

}  // namespace ios_vexo_player
