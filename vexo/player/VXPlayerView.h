#pragma once
// The overlay view of every player screen; the player's controls are laid over the picture here.
#include "platform/ui/View.h"

namespace vexo {

class VXPlayerView : public platform::View {
public:
    static std::shared_ptr<VXPlayerView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerView>(frame);
    }
};

}  // namespace vexo
