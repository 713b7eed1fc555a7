/*
 * Hands the player core two factories, ES2 first and ES1 second; no renderer exists until one is
 * called.
 */
#include "playercore/render/RegisterESRenderers.h"

#include "playercore/render/ES1Renderer.h"
#include "playercore/render/ES2Renderer.h"

namespace ios_vexo_player {

void RegisterESRenderers() {
    SetRendererMakers([]() -> ESRenderer* { return ES2Renderer::create(); },
                      []() -> ESRenderer* { return ES1Renderer::create(); });
}

}  // namespace ios_vexo_player
