#pragma once
// The player's callbacks on the media-library hooks and its answers to the library's questions: the seek
// announcement reaches the client as PLAYER_EVENT_SEEK_POSITION, received bytes reach the buffering
// watcher, a dry read of a remote source retries while enough of the input and of the playing time is
// left, RealMedia defers its index for remote sources, and the video decoder decides RV40 deblocking.
#include <cstdint>

namespace ios_vexo_player {

class IByteStream;

// Retry when more than 2 MiB of the input and more than 4 s of playing time are left.
constexpr int64_t kReconnectMinBytes = 2097152;
constexpr double kReconnectMinSeconds = 4.0;

// The reconnect rule of a read that ran dry at `position` of an input of `size` bytes, `current` seconds
// into `duration`: 0 retry at the position, IO_WAIT_GIVE_UP to end the input there.
int ReconnectRule(int64_t size, int64_t position, double current, double duration);

// Hook 0: announces a repositioning to the client (never position 0). Result 0.
int DemuxerSeekHook(int64_t position, void* value);
// Hooks 2 and 3: nothing to do.
int DemuxerNullHook(int64_t argument, void* value);
// Hook 1: adds the count to the buffering watcher through the player object. Result 0.
int DemuxerReceivedBytesHook(int64_t count, void* value);
// Hook 4, with the byte stream under the demuxer (an IByteStream*) as value: the reconnect rule with the
// player's current time and duration; gives up when there is no stream or no player object.
int DemuxerWaitDataHook(int64_t argument, void* value);

// The remote flag of the last source: a RealMedia file then reads its index at the first seek.
void SetIndexDeferFlag(int remote);
int DemuxerIndexDeferCheck();

// The video decoder's deblocking decision for RV40 rows (1 deblock, 0 skip), set per packet.
void SetRv40FilterFlag(int deblock);
int DemuxerRv40FilterCheck();

}  // namespace ios_vexo_player
