#pragma once

#include <cstdint>

struct GLOBALINFO;

// Operations the facade and the command processor share.

// Fills the engine's global status: peer id, traffic, task counts, settings and status bits.
void FillGlobalInfo(GLOBALINFO* info);
// Moves a task's download position: restores the speed level when the user moved it, resets the HTTP
// agent's transfers of the task and, for an own link, asks for acceleration when a piece of the next
// 1 MiB is missing. Answers the task manager's result (-1 when there is no task).
int MoveDownloadPosition(const uint8_t hash[20], uint64_t position, int fromUser);
