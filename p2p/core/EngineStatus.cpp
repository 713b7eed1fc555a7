/*
 * Keeps the owner's status callback in an atomic pointer and the start failure text under a mutex,
 * since a string cannot be swapped atomically.
 */
#include "p2p/core/EngineStatus.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<EngineStatusCallback> g_statusCallback{nullptr};
}

void SetEngineStatusCallback(EngineStatusCallback callback) { g_statusCallback.store(callback); }
EngineStatusCallback GetEngineStatusCallback() { return g_statusCallback.load(); }

void ReportEngineStatus(int event, int code, const char* text) {
    // The pointer is loaded once: a callback cleared by another thread after the test cannot turn
    // this into a call through null.
    if (EngineStatusCallback callback = g_statusCallback.load()) callback(event, code, text);
}

namespace {
std::mutex g_failureLock;
std::string g_failure;
}  // namespace

void SetEngineStartFailure(const std::string& reason) {
    std::lock_guard<std::mutex> guard(g_failureLock);
    if (g_failure.empty()) g_failure = reason;
}

void ClearEngineStartFailure() {
    std::lock_guard<std::mutex> guard(g_failureLock);
    g_failure.clear();
}

std::string EngineStartFailure() {
    std::lock_guard<std::mutex> guard(g_failureLock);
    return g_failure;
}
