#pragma once
// The analytics reports: a small JSON object completed with the device's identity ("uid", "sv", "su" and
// the report's own fields, which win), enciphered into hexadecimal text; and the query texts of the
// record and device reports. The report address, the query base and the source identifier are settings.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace vexo::VexoAnalysisURLSuffix {

inline constexpr const char* kReportURLKey = "VXAnalyticsReportURL";
inline constexpr const char* kQueryURLKey = "VXAnalyticsQueryURL";
inline constexpr const char* kSourceKey = "VXAnalyticsSource";

std::string reportURL();
std::string queryBase();
std::string source();

// The enciphered text of the report's fields with the envelope; nullopt for an empty JSON text.
std::optional<std::string> encodeJSONWithDict(const platform::Value::Dictionary& fields);
std::optional<std::string> channelWithOnline(bool online);
std::optional<std::string> playTimeWithTime(std::uint64_t seconds, bool online);
std::optional<std::string> userCountOnLine();
std::optional<std::string> userOffLineCount(std::int64_t offlineCount, std::int64_t appLaunchDayCount);
// The record query of one record dictionary; nullopt for none.
std::optional<std::string> urlStringForEventDic(const std::optional<platform::Value>& record);
std::string channelSecond();
// The short query name of an event name; nullopt when it has none.
std::optional<std::string> shortName(const std::string& eventName);

}  // namespace vexo::VexoAnalysisURLSuffix
