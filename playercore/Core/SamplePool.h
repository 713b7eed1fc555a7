#pragma once
// Bounded pools of fixed sample records lent out first in, first out; nothing is allocated while playing.
#include <atomic>
#include <cstdint>

#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/Event.h"
#include "playercore/Core/MediaSample.h"
#include "playercore/Core/MemRing.h"

namespace ios_vexo_player {

struct SamplePoolProperties {
    int32_t bufferSize = 0;
    int32_t count = 0;
    int32_t extra = 0;
};

class ISamplePool {
public:
    // Filled samples.
    virtual int Count() = 0;
    // The next free sample; -9 when the pool is full.
    virtual int GetFree(CMediaSample* out) = 0;
    // Stores a filled sample; -1 unless it is the pool's next free sample.
    virtual int Put(const CMediaSample& sample) = 0;
    // The oldest filled sample; -9 when the pool is empty.
    virtual int GetFilled(CMediaSample* out) = 0;
    // Returns the oldest filled sample to the free side; -1 for any other sample.
    virtual int Release(const CMediaSample& sample) = 0;
    virtual int SetProperties(const SamplePoolProperties* props, SamplePoolProperties* actual) = 0;
    virtual ~ISamplePool() = default;
};

class CSamplePool : public ISamplePool, public CDependencyObject {
public:
    explicit CSamplePool(IDependency* owner = nullptr);
    ~CSamplePool() override;

    int Count() override;
    int GetFree(CMediaSample* out) override;
    int Put(const CMediaSample& sample) override;
    int GetFilled(CMediaSample* out) override;
    int Release(const CMediaSample& sample) override;
    int SetProperties(const SamplePoolProperties* props, SamplePoolProperties* actual) override;

    // Writes a partly used sample back into its slot without committing it.
    int Update(const CMediaSample& sample);
    // Releases every filled sample.
    void ReleaseAll();
    int RingCount();
    // An event set after every Release (a sample consumed); null for none.
    void SetReleaseSignal(CEvent* onRelease) { m_onRelease.store(onRelease); }

protected:
    CMemRing m_ring;

private:
    static void Load(const MemRingSlot* slot, CMediaSample* out);
    static void Store(const CMediaSample& sample);

    uint8_t* m_block = nullptr;
    std::atomic<CEvent*> m_onRelease{nullptr};
};

}  // namespace ios_vexo_player
