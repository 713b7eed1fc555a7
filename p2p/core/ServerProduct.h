#pragma once

#include <cstdint>
#include <string>

#include "p2p/core/TaskCfg.h"

// The engine's front door for tasks: creates them by kind (own link, BitTorrent seed file, shared local
// file), loads stored rows again at start, and changes the run status of one task or of all of them. It
// ties the task manager, the message pool, the task database and the hash ids together. Every function
// answers 0 on success.
class CServerProduct {
public:
    // Kinds of a new own-link task.
    static constexpr int kPlay = 1;
    static constexpr int kDownload = 2;
    static constexpr int kPaused = 3;

    // A row is written only when mode and background are both 0. dataPath comes back numbered when a
    // file of the name was in the way; numbering goes on until a name is free, and gives up (-1) only when
    // the length limit cuts the number off so that the name no longer changes. 0, or -1.
    static int CreateTask(const uint8_t hash[20], std::string& dataPath, int mode, int background,
                          TaskCfg* row, int kind);
    // 0, 2 (the task exists), -1 (seed unreadable) or -3 (refused, or too little free space).
    static int CreateBtTask(const std::string& seedPath, const std::string& dataFolder, uint8_t hash[20]);
    static int CreateShareTask(const std::string& entry, uint8_t hash[20], int mode);
    static int LoadVexoTask(const uint8_t hash[20], const std::string& dataPath, const TaskCfg* row);
    static int LoadBtTask(const std::string& filePath, uint8_t hash[20], const TaskCfg* row);
    static int LoadShareTask(const std::string& entry, uint8_t hash[20], const TaskCfg* row);
    // Operation 1 run, 2 pause, 3 delete, 4 play (run this task, pause the others); all = 1 for every task.
    static int SetTaskStatus(const uint8_t hash[20], int operation, int all, int unused);

private:
    static void registerTrackers(const uint8_t hash[20]);
};
