#pragma once
// Numbers shared by the player core and its clients: events, parameters, state flags, notifications.
#include <cstdint>

// Client callback: (user data, event data). The data is a value or a pointer, per event.
typedef void (*VexoPlayerCallback)(void* userData, intptr_t data);

enum {
    PLAYER_EVENT_CREATE_AUDIO_SERVICE = 0,
    PLAYER_EVENT_IGNORED = 1,
    PLAYER_EVENT_PREPARE_TEXTURE = 2,
    PLAYER_EVENT_RENDER_FRAME = 3,
    PLAYER_EVENT_PLAYBACK_FINISHED = 4,
    PLAYER_EVENT_ERROR = 5,
    PLAYER_EVENT_WAIT_NETWORK_DATA = 6,
    PLAYER_EVENT_BUFFERING_PROGRESS = 7,
    PLAYER_EVENT_RESUME_FROM_WAIT = 8,
    PLAYER_EVENT_SEEK_POSITION = 9,
    PLAYER_EVENT_READ_INDEX = 10,
    PLAYER_EVENT_DOWNLOAD_SPEED = 11,
    PLAYER_EVENT_LOAD_FINISHED = 12,
    PLAYER_EVENT_UNLOAD_FINISHED = 13,
    PLAYER_EVENT_PREVIEW_STARTED = 14,
    PLAYER_EVENT_PREVIEW_STOPPED = 15,
    PLAYER_EVENT_FRAME_CAPTURED = 16,
    PLAYER_EVENT_PREVIEW_CAPTURED = 17,
    PLAYER_EVENT_PLATFORM_QUERY = 18,
    PLAYER_EVENT_SWITCH_AUDIO_TRACK = 19,
};

enum {
    PLAYER_PARAM_STATE = 0,
    PLAYER_PARAM_PREVIEW_STATE = 1,
    PLAYER_PARAM_DURATION = 2,
    PLAYER_PARAM_CURRENT_TIME = 3,
    PLAYER_PARAM_BITRATE = 4,
    PLAYER_PARAM_FORMAT_NAME = 5,
    PLAYER_PARAM_AUDIO_CODEC = 6,
    PLAYER_PARAM_AUDIO_CHANNELS = 7,
    PLAYER_PARAM_AUDIO_TRACK_COUNT = 8,
    PLAYER_PARAM_AUDIO_SAMPLE_FORMAT = 9,
    PLAYER_PARAM_AUDIO_SAMPLE_RATE = 10,
    PLAYER_PARAM_CURRENT_AUDIO_TRACK = 11,
    PLAYER_PARAM_VIDEO_WIDTH = 12,
    PLAYER_PARAM_VIDEO_HEIGHT = 13,
    PLAYER_PARAM_VIDEO_CODEC = 14,
    PLAYER_PARAM_FRAME_RATE = 15,
    PLAYER_PARAM_LOOP_FILTER = 16,
};

enum {
    PLAYER_STATE_LOADED = 0x01,
    PLAYER_STATE_BUFFERING = 0x02,
    PLAYER_STATE_PREPARED = 0x04,
    PLAYER_STATE_PLAYING = 0x08,
    PLAYER_STATE_PAUSED = 0x10,
    PLAYER_STATE_STOPPED = 0x20,
    PLAYER_STATE_CLOSED = 0x40,
};

enum {
    AUDIO_SERVICE_FILL_BUFFER = 0,
    AUDIO_SERVICE_OUTPUT = 2,
    // a: how long sound handed out now takes to be heard (the output's latency), in milliseconds.
    AUDIO_SERVICE_OUTPUT_LATENCY = 3,
};

namespace ios_vexo_player {

// Status codes of every core operation.
enum {
    PLAYER_OK = 0,
    PLAYER_FAILED = -1,
    PLAYER_UNRECOGNISED = -2,
    PLAYER_NO_MEMORY = -3,
    PLAYER_NOT_NOW = -9,
    PLAYER_HANDLED = -10,
    PLAYER_NOT_PRESENTABLE = -11,
};

// Notifications that graph objects send upward to the facade.
enum {
    NOTIFY_AUDIO_PRESENT = 0,
    NOTIFY_VIDEO_PRESENT = 1,
    NOTIFY_VIDEO_SIZE = 5,
    NOTIFY_FRAME_READY = 6,
    NOTIFY_FRAME_CAPTURED = 7,
    NOTIFY_RESERVED_8 = 8,
    NOTIFY_LOADED = 9,
    NOTIFY_PLAYING = 10,
    NOTIFY_PAUSED = 11,
    NOTIFY_UNLOADED = 12,
    NOTIFY_PREVIEW_STARTED = 13,
    NOTIFY_PREVIEW_STOPPED = 14,
    NOTIFY_BUFFERING = 15,
    NOTIFY_ERROR = 16,
    NOTIFY_AUDIO_END = 17,
    NOTIFY_VIDEO_END = 18,
    NOTIFY_NO_VIDEO = 19,
    NOTIFY_NO_AUDIO = 20,
    NOTIFY_AUDIO_STARVED = 21,
    NOTIFY_PCM_EMPTY = 22,
    NOTIFY_PLATFORM_QUERY = 23,
    NOTIFY_AUDIO_TRACK_SWITCHED = 24,
};

// One client registration per event id.
struct CallbackData {
    int32_t eventId = 0;
    VexoPlayerCallback callback = nullptr;
    void* userData = nullptr;
    intptr_t reserved = 0;
};

}  // namespace ios_vexo_player
