#pragma once

#include <cstdint>
#include <string>

#include "p2p/core/Utility.h"

// Task kinds and run states as stored in the task database.
enum TaskType : uint8_t {
    TASK_TYPE_LINK = 1,         // own link
    TASK_TYPE_TORRENT = 2,      // BitTorrent seed file
    TASK_TYPE_SHARE_OWN = 3,    // shared local file announced on the own tracker
    TASK_TYPE_SHARE_OTHER = 4,  // shared local file whose seed names another tracker
};

enum TaskStatus : uint8_t {
    RUNNING = 1,
    PAUSE = 2,
    STOP = 3,
};

// Flag bit of a task that is played without being kept (data in the temporary folder, first piece in
// memory, discarded when it would be loaded again).
constexpr uint8_t TASK_FLAG_PLAY_ONLY = 2;

// One stored task row, also the record handed between the task's creators and the task.
struct TaskCfg {
    std::string filePath;     // `filepath`
    std::string seedPath;     // `metafile`
    _HASH hash{};             // `hash`, stored as 40 upper-case hexadecimal characters
    uint32_t makeTime = 0;    // `maketime`, seconds since 1970
    uint8_t uploadLimit = 0;  // `uploadlimit`
    uint8_t peersLimit = 0;   // `peerslmt`
    uint8_t seedsLimit = 0;   // `seedslmt`
    uint8_t status = 0;       // `status`
    uint8_t type = 0;         // `type`
    uint8_t flags = 0;        // `bckeckkey`
    std::string referUrl;     // not stored; carried from the creator to the task
};
