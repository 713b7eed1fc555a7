/*
 * Turns byte counts, speeds and seconds into short texts. Each formatter has splitLevel cut its
 * value into three levels; sizes, speeds and rates take their unit from the highest level that is
 * at least 1, while times join their non-zero levels. Negative input yields no level above zero,
 * so it falls through to a function's last return.
 */
#include "browser/webvideo/StringFormatter.h"

#include "platform/base/Format.h"

namespace browser::StringFormatter {

// With base 60, 3725 gives high 1, rest 125, middle 2 and units 5. The base must not be zero, as
// it divides.
TagLevel splitLevel(std::int64_t value, std::int64_t base) {
    TagLevel level;
    level.high = value / (base * base);
    std::int64_t rest = value - level.high * base * base;
    level.middle = rest / base;
    level.units = rest - level.middle * base;
    return level;
}

std::string formatTotalSize2(std::int64_t bytes) {
    // Dropping to whole kilobytes first moves the levels up one unit, so high means GB here:
    // 1610612736 bytes are 1572864 KB and print "1.5 GB", while 1023 bytes print "0 KB".
    std::int64_t k = bytes / 1024;
    auto level = splitLevel(k, 1024);
    float kf = static_cast<float>(k);
    if (level.high >= 1)
        return platform::stringWithFormat("%1.1f GB", static_cast<double>(kf / 1024.0f / 1024.0f));
    if (level.middle >= 1) return platform::stringWithFormat("%1.1f MB", static_cast<double>(kf / 1024.0f));
    if (level.units >= 1) return platform::stringWithFormat("%1.1f KB", static_cast<double>(kf));
    return "0 KB";
}

// MB is the largest unit, so 2 GiB prints as "2048.0 MB".
std::string formatTotalSize(std::int64_t bytes) {
    auto level = splitLevel(bytes, 1024);
    float b = static_cast<float>(bytes);
    if (level.high >= 1)
        return platform::stringWithFormat("%1.1f MB", static_cast<double>(b / 1024.0f / 1024.0f));
    if (level.middle >= 1) return platform::stringWithFormat("%1.1f KB", static_cast<double>(b / 1024.0f));
    if (level.units >= 1) return platform::stringWithFormat("%1.1f B", static_cast<double>(b));
    return "0 KB";
}

std::string formatDownloadSpeed(std::int64_t bytesPerSecond) {
    auto level = splitLevel(bytesPerSecond, 1024);
    if (level.high >= 1)
        return platform::stringWithFormat("%lluMB/S", static_cast<unsigned long long>(level.high));
    if (level.middle >= 1)
        return platform::stringWithFormat("%lluKB/S", static_cast<unsigned long long>(level.middle));
    if (level.units >= 1)
        return platform::stringWithFormat("%lluB/S", static_cast<unsigned long long>(level.units));
    return "0KB/S";
}

std::string formatTimeRemaining(std::int64_t seconds) {
    if (seconds == 0) return "0秒";
    auto level = splitLevel(seconds, 60);
    // The test is on whole hours: 89999 seconds still print as "24小时59分59秒", and 90000 is the
    // first value to give the fixed text.
    if (level.high > 24) return "大于24小时";
    std::string text;
    if (level.high >= 1)
        text += platform::stringWithFormat("%llu小时", static_cast<unsigned long long>(level.high));
    // A zero level is left out even between two others: 3605 seconds give "1小时5秒".
    if (level.middle >= 1)
        text += platform::stringWithFormat("%llu分", static_cast<unsigned long long>(level.middle));
    if (level.units >= 1)
        text += platform::stringWithFormat("%llu秒", static_cast<unsigned long long>(level.units));
    return text;
}

// The total alone picks the unit for both sides; the downloaded part is truncated to whole units:
// 1572864 of 3670016 bytes gives "1/3.5MB". A total of zero or less gives nullopt.
std::optional<std::string> formatDownloadRate(std::int64_t downloaded, std::int64_t total) {
    auto level = splitLevel(total, 1024);
    float t = static_cast<float>(total);
    if (level.high >= 1)
        return platform::stringWithFormat("%llu/%1.1fMB",
                                          static_cast<unsigned long long>(downloaded / 1048576),
                                          static_cast<double>(t / 1024.0f / 1024.0f));
    if (level.middle >= 1)
        return platform::stringWithFormat("%llu/%1.1fKB", static_cast<unsigned long long>(downloaded / 1024),
                                          static_cast<double>(t / 1024.0f));
    if (level.units >= 1)
        return platform::stringWithFormat("%llu/%1.1fB", static_cast<unsigned long long>(downloaded),
                                          static_cast<double>(t));
    return std::nullopt;
}

}  // namespace browser::StringFormatter
