#pragma once
// Registers the five playback nodes over the media library (demuxer, video and audio decoders, video and
// audio renderers) with the node factory. The program and the tests call it before VexoPlayerCreate.
namespace ios_vexo_player {

void RegisterLocalPlaybackNodes();

}  // namespace ios_vexo_player
