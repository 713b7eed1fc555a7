#pragma once
// The hosted tracker's sink: the launch event and the online page view when started, and custom
// variable 1 for the play, run and end-of-track events. Its account id is a setting.
#include "platform/base/Value.h"

namespace vexo::GAAnalytics {
inline constexpr const char* kAccountKey = "VXAnalyticsTrackerAccount";
void start();
void stop();
void suspend();
void addEvent(const platform::Value::Dictionary& event);
}  // namespace vexo::GAAnalytics
