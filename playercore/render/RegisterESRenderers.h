#pragma once
// Registers the OpenGL ES renderers with the player core, so that VexoPlayerGetRenderer can make the
// process-wide one (ES2 when asked for and its shaders build, else ES1; none without OpenGL ES).
namespace ios_vexo_player {

void RegisterESRenderers();

}  // namespace ios_vexo_player
