#pragma once
// Routes the media library's messages into the program's log (never to standard output). Installed once
// per process by the demuxer.
namespace ios_vexo_player {

void InstallMediaLibraryLog();

}  // namespace ios_vexo_player
