/*
 * Ties each CFrame to a pool sample: the constructor sets up the pool, stores a frame pointer in
 * each sample's codecContext and then resets, which releases the samples and clears the
 * per-picture fields.
 */
#include "playercore/Core/FramePool.h"

namespace ios_vexo_player {

CFramePool::CFramePool(IDependency* owner) : CSamplePool(owner) {
    for (auto& frame : m_frames) frame = std::make_unique<CFrame>(owner);
    SamplePoolProperties props{4, kFrameCount, 0};
    // On failure the frames exist, but no sample is linked to them.
    if (SetProperties(&props, nullptr) != 0) return;
    CMediaSample sample;
    for (size_t i = 0; i < m_frames.size() && GetFree(&sample) == 0; ++i) {
        sample.kind = SAMPLE_PICTURE;
        sample.codecContext = m_frames[i].get();
        Put(sample);
    }
    Reset();
}

void CFramePool::Reset() {
    ReleaseAll();
    for (auto& frame : m_frames) {
        frame->decodeMode = 0;
        frame->presentable = 0;
        frame->duration = 0;
    }
}

void CFramePool::ResetAll() {
    Reset();
    for (auto& frame : m_frames) {
        frame->width = 0;
        frame->height = 0;
    }
}

}  // namespace ios_vexo_player
