/*
 * Holds the process-wide timing counters, constructed thread-safely on first use.
 */
#include "playercore/render/RenderTiming.h"

namespace ios_vexo_player {

RenderTiming& GetRenderTiming() {
    static RenderTiming timing;
    return timing;
}

}  // namespace ios_vexo_player
