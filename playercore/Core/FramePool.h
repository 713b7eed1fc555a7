#pragma once
// The video renderer's pool of six decoded pictures; each sample keeps its CFrame for the pool's life.
#include <array>
#include <memory>

#include "playercore/Core/Frame.h"
#include "playercore/Core/SamplePool.h"

namespace ios_vexo_player {

class CFramePool : public CSamplePool {
public:
    static constexpr int kFrameCount = 6;

    explicit CFramePool(IDependency* owner = nullptr);

    // Releases every picture and clears each frame's decode mode, presentable flag and duration.
    void Reset();
    // As Reset, and clears each frame's size so that the next picture is reallocated.
    void ResetAll();

    CFrame* FrameAt(int index) { return m_frames[static_cast<size_t>(index)].get(); }

private:
    std::array<std::unique_ptr<CFrame>, kFrameCount> m_frames;
};

}  // namespace ios_vexo_player
