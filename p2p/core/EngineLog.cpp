/*
 * Formats log texts and hands them to the settings' sink with their level. The stored level does
 * not filter WriteLog; it is only kept for GetLogLevel.
 */
#include "p2p/core/EngineLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "p2p/core/EngineSettings.h"

namespace {
std::atomic<int> g_logLevel{0};
}

int WriteLog(int level, const char* format, ...) {
    if (!format) return level;
    auto settings = GetEngineSettings();
    if (!settings->logSink) return level;
    char text[2048];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 2047 characters.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    settings->logSink(level, text);
    return level;
}

void SetLogLevel(int level) { g_logLevel.store(level); }
int GetLogLevel() { return g_logLevel.load(); }
