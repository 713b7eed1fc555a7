#pragma once
// The one front of the component's analytics: every call goes to the component's own sink and, for the
// run and event calls, to the hosted tracker. Every start starts both sinks again (each player screen that
// comes into view sends the tracker's launch event and page view again); the activation handler is
// registered once per process, and activations after the first are counted as offline entries when the
// device has no network.
#include <string>

#include "platform/base/Value.h"

namespace vexo::VXAnalyticManager {

inline constexpr const char* VXNoti_removeCurrentPlayTimeView = "VXNoti_removeCurrentPlayTimeView";

void start();
void stop();
void suspend();
void addEvent(const platform::Value::Dictionary& event);
void beginLogPageView(const std::string& page);
void endLogPageView(const std::string& page);
void addNewRecordFile();
void deleteOldRecordFile();
bool sendOfflineData();
void appTerminal();
void vExoApplicationDidBecomeActive();
// The deactivation sequence: offered to the application's life-cycle hooks, not triggered here.
void vExoApplicationWillResignActive();

}  // namespace vexo::VXAnalyticManager
