#pragma once

#include <string>

// The one status callback through which the engine tells its owner about finished tasks (event 1, code 0,
// the task's hash) and failed data writes (event 3, the system error number, no text).
typedef void (*EngineStatusCallback)(int event, int code, const char* text);

constexpr int ENGINE_EVENT_TASK_COMPLETE = 1;
constexpr int ENGINE_EVENT_WRITE_FAILED = 3;

void SetEngineStatusCallback(EngineStatusCallback callback);
EngineStatusCallback GetEngineStatusCallback();
// Calls the registered function, if any.
void ReportEngineStatus(int event, int code, const char* text);

// Why the last engine start failed, in words for a log or a user ("the local media server cannot listen
// on port 18022: Address already in use"); empty when the start succeeded or gave no reason. The first
// reason a start records wins: later steps only fail in its wake.
void SetEngineStartFailure(const std::string& reason);
void ClearEngineStartFailure();
std::string EngineStartFailure();
