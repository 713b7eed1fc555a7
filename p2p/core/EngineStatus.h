#pragma once

// The one status callback through which the engine tells its owner about finished tasks (event 1, code 0,
// the task's hash) and failed data writes (event 3, the system error number, no text).
typedef void (*EngineStatusCallback)(int event, int code, const char* text);

constexpr int ENGINE_EVENT_TASK_COMPLETE = 1;
constexpr int ENGINE_EVENT_WRITE_FAILED = 3;

void SetEngineStatusCallback(EngineStatusCallback callback);
EngineStatusCallback GetEngineStatusCallback();
// Calls the registered function, if any.
void ReportEngineStatus(int event, int code, const char* text);
