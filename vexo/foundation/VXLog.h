#pragma once
// The video component's debug print: a levelled line naming the source file, line and function, gated
// by the build's fixed area mask, written through the platform log (subsystem "vexo"). Formats are the
// component's own texts, with the printf conversions and %@ (platform::stringWithFormat).
//
//   VXLOG(0x200000, "url:%@\n", link);
//   VXLOG_ERROR(0, "failed 2 create dir:%@\n", path);
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Format.h"

namespace vexo {

// The areas whose messages print: bits 0-3, 8, 11, 12, 14-18, 20-24 and 27. Fixed for the build.
inline constexpr std::uint32_t kVXLogMask = 0x09F7D90F;

// The subsystem name under which the component logs.
inline constexpr const char* kVXLogSubsystem = "vexo";

// Whether a message of this level prints (it shares a bit with the mask).
constexpr bool VXLogEnabled(std::uint32_t level) { return (level & kVXLogMask) != 0; }

// Copies the last path component of `path` into `buffer` (at most size - 1 characters, always ending
// with a zero byte) and answers the buffer; NULL (and a console line) when either is missing.
char* VXFileNameFromPath(char* buffer, std::size_t size, const char* path);

namespace detail {
// Whether the platform log takes the component's debug lines at all (formatting is skipped otherwise).
bool debugEnabled();
void writeDebug(const char* file, int line, const char* function, const std::string* text);
void writeWarning(const char* file, int line, const std::string* text);
void writeError(const char* file, int line, const char* function, const std::string* text, int savedErrno);
}  // namespace detail

// One debug line "file:line, [function] text" when the level is enabled; without a format only
// "file:line, [function]".
template <class... Args>
void VXLog(std::uint32_t level, const char* file, int line, const char* function, const char* format,
           const Args&... args) {
    if (!VXLogEnabled(level) || !detail::debugEnabled()) return;
    if (!format) {
        detail::writeDebug(file, line, function, nullptr);
        return;
    }
    const std::string text = platform::stringWithFormat(format, args...);
    detail::writeDebug(file, line, function, &text);
}

// A warning "file:line, text", whatever the level.
template <class... Args>
void VXLogWarning(std::uint32_t /*level*/, const char* file, int line, const char* format, const Args&... args) {
    if (!format) {
        detail::writeWarning(file, line, nullptr);
        return;
    }
    const std::string text = platform::stringWithFormat(format, args...);
    detail::writeWarning(file, line, &text);
}

// An error "file:line, [function] text, error: <text of errno>", whatever the level.
template <class... Args>
void VXLogError(std::uint32_t /*level*/, const char* file, int line, const char* function, const char* format,
                const Args&... args) {
    const int savedErrno = errno;
    if (!format) {
        detail::writeError(file, line, function, nullptr, savedErrno);
        return;
    }
    const std::string text = platform::stringWithFormat(format, args...);
    detail::writeError(file, line, function, &text, savedErrno);
}

}  // namespace vexo

#define VXLOG(level, ...) ::vexo::VXLog((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define VXLOG_WARNING(level, ...) ::vexo::VXLogWarning((level), __FILE__, __LINE__, __VA_ARGS__)
#define VXLOG_ERROR(level, ...) ::vexo::VXLogError((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
