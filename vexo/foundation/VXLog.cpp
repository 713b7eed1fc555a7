#include "vexo/foundation/VXLog.h"

#include <cstring>

#include "platform/base/Log.h"

namespace vexo {

namespace {

constexpr std::size_t kFileNameBufferSize = 128;

// The spdlog line ends by itself, so the format's own trailing line ends are dropped.
std::string withoutTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string fileName(const char* path) {
    char buffer[kFileNameBufferSize] = {};
    const char* name = VXFileNameFromPath(buffer, sizeof(buffer) - 1, path ? path : "");
    return name ? std::string(name) : std::string();
}

void missingFormat() {
    platform::log::write(kVXLogSubsystem, platform::log::Level::Error,
                         " !!!!!!!!!!!!!!!!!!!!!!!!! errror !!!!!!!!!!!!!!!!!!!!!!\n in_format is NULL ");
}

}  // namespace

char* VXFileNameFromPath(char* buffer, std::size_t size, const char* path) {
    if (!buffer || !path || size == 0) {
        platform::log::write(kVXLogSubsystem, platform::log::Level::Error,
                             platform::stringWithFormat("parameter error:out_pszFileName:%p, in_pszFilePath:%p",
                                                        static_cast<const void*>(buffer),
                                                        static_cast<const void*>(path)));
        return nullptr;
    }
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const std::size_t length = std::strlen(name);
    const std::size_t copy = length < size ? length : size;
    std::memcpy(buffer, name, copy);
    if (copy < size) buffer[copy] = '\0';
    buffer[size - 1] = '\0';
    return buffer;
}

namespace detail {

bool debugEnabled() { return platform::log::enabled(kVXLogSubsystem, platform::log::Level::Debug); }

void writeDebug(const char* file, int line, const char* function, const std::string* text) {
    const std::string message =
        text ? platform::stringWithFormat("%s:%d, [%s] %@", fileName(file), line, function ? function : "", *text)
             : platform::stringWithFormat("%s:%d, [%s]", fileName(file), line, function ? function : "");
    const std::string line_ = withoutTrailingLineEnds(message);
    if (line_.empty()) return;
    platform::log::write(kVXLogSubsystem, platform::log::Level::Debug, line_);
}

void writeWarning(const char* file, int line, const std::string* text) {
    if (!text) {
        missingFormat();
        return;
    }
    platform::log::write(kVXLogSubsystem, platform::log::Level::Warn,
                         withoutTrailingLineEnds(platform::stringWithFormat("%s:%d, %@", fileName(file), line, *text)));
}

void writeError(const char* file, int line, const char* function, const std::string* text, int savedErrno) {
    if (!text) {
        missingFormat();
        return;
    }
    const std::string message = platform::stringWithFormat("%s:%d, [%s] %@, error: %s", fileName(file), line,
                                                           function ? function : "",
                                                           withoutTrailingLineEnds(*text),
                                                           std::strerror(savedErrno));
    platform::log::write(kVXLogSubsystem, platform::log::Level::Error, message);
}

}  // namespace detail

}  // namespace vexo
