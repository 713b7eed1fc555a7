#pragma once
// Where drawing time goes, for the benchmark: when switched on, the renderers finish each stage before
// timing it (which slows them), and the video view times the hand-over of presented pixels.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace ios_vexo_player {

struct RenderTiming {
    std::atomic<bool> enabled{false};
    std::atomic<uint64_t> pictures{0};
    std::atomic<uint64_t> uploadNs{0};
    std::atomic<uint64_t> drawNs{0};
    std::atomic<uint64_t> presentNs{0};   // read-back and hand-over together
    std::atomic<uint64_t> handOverNs{0};  // the drawable taking the pixels

    static uint64_t Now() {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

RenderTiming& GetRenderTiming();

}  // namespace ios_vexo_player
