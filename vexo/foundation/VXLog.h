#pragma once
// The video component's debug print: a levelled line naming the source file, line and function, gated
// only by the build's fixed area mask and written to standard output; warnings and errors print always,
// framed, the error's text with the system's error text on standard error. Formats are the component's
// own texts, with the printf conversions and %@ (platform::stringWithFormat).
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

// The subsystem under which the component writes to the platform log (its console lines).
inline constexpr const char* kVXLogSubsystem = "vexo";

// Whether a message of this level prints (it shares a bit with the mask).
constexpr bool VXLogEnabled(std::uint32_t level) { return (level & kVXLogMask) != 0; }

// Copies the last path component of `path` into `buffer` (at most size - 1 characters, always ending
// with a zero byte) and answers the buffer; NULL (and a console line) when either is missing.
char* VXFileNameFromPath(char* buffer, std::size_t size, const char* path);

namespace detail {
void writeDebug(const char* file, int line, const char* function, const std::string* text);
void writeWarning(const char* file, int line, const std::string* text);
void writeError(const char* file, int line, const char* function, const std::string* text, int savedErrno);
}  // namespace detail

// " file:line, [function] text\n" on standard output when the level is enabled (the text keeps its own
// line ends); without a format only " file:line, [function]\n".
template <class... Args>
void VXLog(std::uint32_t level, const char* file, int line, const char* function, const char* format,
           const Args&... args) {
    if (!VXLogEnabled(level)) return;
    if (!format) {
        detail::writeDebug(file, line, function, nullptr);
        return;
    }
    const std::string text = platform::stringWithFormat(format, args...);
    detail::writeDebug(file, line, function, &text);
}

// A warning "file:line, text" between warning frames on standard output, whatever the level.
template <class... Args>
void VXLogWarning(std::uint32_t /*level*/, const char* file, int line, const char* format, const Args&... args) {
    if (!format) {
        detail::writeWarning(file, line, nullptr);
        return;
    }
    const std::string text = platform::stringWithFormat(format, args...);
    detail::writeWarning(file, line, &text);
}

// An error, whatever the level: a frame on standard output around "file:line, [function] text, error:",
// which goes to standard error followed by ": " and the text of errno.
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
