#pragma once
// The component's own analytics: usage counts in record files (Library/1LocalFile.txt to
// Library/30LocalFile.txt, a fresh slot per run), page views timed and posted as play-time reports, the
// install report until it is accepted once, reports that failed kept in Library/playTime and resent, and
// activations counted while offline. Reports go to the report address by POST, the text as the body.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace vexo::VexoAnalysis {

inline constexpr int kRecordSlots = 30;

void start();
void stop();
void suspend();
void appTerminal();
void addEvent(const platform::Value::Dictionary& event);
void addNewRecordFile();
void deleteOldRecordFile();
// The record file of slot n.
std::string recordFilePath(int slot);
std::optional<std::string> currentFilePath();
void beginLogPageView(const std::string& page);
void endLogPageView(const std::string& page);
std::string playtimeFilePath();
void savePlaytimeWithItem(const std::string& report);
// True when nothing is left to send: no kept report and the install report accepted.
bool sendOfflineData();
void saveEnterCountForBrowser();
void saveUserOffLineCount();
void saveCurrentDate();
bool isAnotherDay();
void sendUserOnline();
// Posts the report; the callbacks run on the main run loop. An empty report calls neither.
void sendData(const std::string& report, std::function<void()> success,
              std::function<void(const std::string& error)> failure);

}  // namespace vexo::VexoAnalysis
