#pragma once
// Keeps the media library's messages off standard output and the error stream. Installed once per process
// by the demuxer.
namespace ios_vexo_player {

void InstallMediaLibraryLog();

}  // namespace ios_vexo_player
