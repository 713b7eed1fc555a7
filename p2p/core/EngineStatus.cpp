#include "p2p/core/EngineStatus.h"

#include <atomic>

namespace {
std::atomic<EngineStatusCallback> g_statusCallback{nullptr};
}

void SetEngineStatusCallback(EngineStatusCallback callback) { g_statusCallback.store(callback); }
EngineStatusCallback GetEngineStatusCallback() { return g_statusCallback.load(); }

void ReportEngineStatus(int event, int code, const char* text) {
    if (EngineStatusCallback callback = g_statusCallback.load()) callback(event, code, text);
}
