#pragma once
// The media library's I/O abort flag: set by the facade's close and seek so that a blocked read
// returns, cleared by the demuxer when it loads or ends a flush.
namespace ios_vexo_player {

void SetIoAbort();
void ClearIoAbort();
bool IsIoAbort();
// Waits up to `milliseconds` for the flag to be set; whether it is set.
bool WaitForIoAbort(int milliseconds);

}  // namespace ios_vexo_player
