#pragma once
// Size, speed and time texts of the download list. Integer divisions truncate toward zero; fractions are
// computed in single precision and printed with one decimal. Values are 64-bit so sizes of 2 GiB and more
// print correctly; within 32 bits the results are those of 32-bit arithmetic.
#include <cstdint>
#include <optional>
#include <string>

namespace browser::StringFormatter {

// v split by base b: high = v / b², middle = (v mod b²) / b, units = the rest.
struct TagLevel {
    std::int64_t units = 0, middle = 0, high = 0;
};
TagLevel splitLevel(std::int64_t value, std::int64_t base);

// Of finished items: GB, MB or KB of the size, from its whole kilobytes.
std::string formatTotalSize2(std::int64_t bytes);
std::string formatTotalSize(std::int64_t bytes);
// Only the leading level, without fraction: "1MB/S", "1KB/S", "900B/S", "0KB/S".
std::string formatDownloadSpeed(std::int64_t bytesPerSecond);
// "1小时2分5秒", "大于24小时" above 24 hours, "0秒" for 0.
std::string formatTimeRemaining(std::int64_t seconds);
std::optional<std::string> formatDownloadRate(std::int64_t downloaded, std::int64_t total);

}  // namespace browser::StringFormatter
