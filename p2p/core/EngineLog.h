#pragma once

// The engine's log hook. Texts go to the settings' log sink when one is set, else nowhere; the engine
// never writes to standard output.
int WriteLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetLogLevel(int level);
int GetLogLevel();
