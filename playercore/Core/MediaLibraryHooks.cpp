/*
 * Passes events of the byte-stream layer to the player object and answers its questions. The hooks
 * that use the player look it up at each call, and do nothing or give up when none exists. Two
 * process-wide atomic flags carry the index and deblocking decisions from their setters to the
 * checks.
 */
#include "playercore/Core/MediaLibraryHooks.h"

#include <atomic>

#include "playercore/Core/ByteStream.h"
#include "playercore/Core/IoHooks.h"
#include "playercore/Core/VexoPlayer.h"
#include "playercore/VexoPlayerAPI.h"

namespace ios_vexo_player {
namespace {

std::atomic<int> g_indexDefer{0};
std::atomic<int> g_rv40Deblock{1};

}  // namespace

int ReconnectRule(int64_t size, int64_t position, double current, double duration) {
    if (size < 0 || position < 0) return IO_WAIT_GIVE_UP;
    // Both limits are strict and both must hold. With 3,000,000 bytes and 10 s left the read is
    // retried; with the same bytes and exactly 4 s it gives up.
    return (size - position > kReconnectMinBytes && duration - current > kReconnectMinSeconds) ? 0 : IO_WAIT_GIVE_UP;
}

int DemuxerSeekHook(int64_t position, void*) {
    CVexoPlayer* player = VexoPlayerInstance();
    if (!player || position == 0) return 0;
    const CallbackData registration = player->GetCallbackData(PLAYER_EVENT_SEEK_POSITION);
    int64_t value = position;
    if (registration.callback) registration.callback(registration.userData, reinterpret_cast<intptr_t>(&value));
    return 0;
}

int DemuxerNullHook(int64_t, void*) { return 0; }

int DemuxerReceivedBytesHook(int64_t count, void*) {
    if (CVexoPlayer* player = VexoPlayerInstance()) player->AddReceivedBytes(static_cast<int32_t>(count));
    return 0;
}

int DemuxerWaitDataHook(int64_t, void* value) {
    auto* stream = static_cast<IByteStream*>(value);
    CVexoPlayer* player = VexoPlayerInstance();
    if (!stream || !player) return IO_WAIT_GIVE_UP;
    // With both values left at 0 the remaining time is 0, so the rule gives up if the player
    // supplies neither.
    double current = 0;
    double duration = 0;
    player->GetParameter(PLAYER_PARAM_CURRENT_TIME, &current);
    player->GetParameter(PLAYER_PARAM_DURATION, &duration);
    return ReconnectRule(stream->Size(), stream->Position(), current, duration);
}

void SetIndexDeferFlag(int remote) { g_indexDefer.store(remote ? 1 : 0); }
int DemuxerIndexDeferCheck() { return g_indexDefer.load(); }

void SetRv40FilterFlag(int deblock) { g_rv40Deblock.store(deblock ? 1 : 0); }
int DemuxerRv40FilterCheck() { return g_rv40Deblock.load(); }

}  // namespace ios_vexo_player
