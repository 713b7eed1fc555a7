#pragma once
// The media-library hooks of the player: one callback and one value slot per hook type. The byte-stream
// layer under the demuxers calls them: every repositioning is announced before it is made (seek), every
// receive from the network is counted (received), and a read that ran dry asks whether to wait for more
// data (wait data). All slots start empty; an empty slot means the hook is off.
#include <cstdint>

namespace ios_vexo_player {

enum IoHookType {
    AV_IO_HOOK_SEEK = 0,
    AV_IO_HOOK_RECV = 1,
    AV_IO_HOOK_RESERVED = 2,
    AV_IO_HOOK_INDEX_OFFSET = 3,
    AV_IO_HOOK_WAIT_DATA = 4,
};

// (argument, the slot's value) -> result; only the wait-data hook's result is used.
typedef int (*IoHookCallback)(int64_t argument, void* value);

// The wait-data hook's answers besides a retry (>= 0): give up, or ask again unless aborted.
enum {
    IO_WAIT_GIVE_UP = -1,
    IO_WAIT_ASK_AGAIN = -2,
};

// Stores the callback and the value of `type` (0 to 4; other types are ignored).
void av_set_io_hook(int type, IoHookCallback callback, void* value);
// Calls the hook of `type` when it is on; `*called` (optional) tells whether it was.
int CallIoHook(int type, int64_t argument, bool* called = nullptr);
bool IsIoHookOn(int type);

}  // namespace ios_vexo_player
