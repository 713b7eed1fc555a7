#pragma once
// Levelled logging over spdlog: one named logger per subsystem, a global level with per-subsystem
// overrides, output to stderr (default) or a file. Messages are formatted in the caller's thread and
// written by a background thread, so logging never waits on the output; when the queue is full the
// oldest waiting messages are dropped. Tests capture what is logged with `Capture`.
#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::log {

enum class Level { Trace, Debug, Info, Warn, Error, Off };

// "trace", "debug", "info", "warn" / "warning", "error", "off", in any letter case.
std::optional<Level> levelFromName(std::string_view name);

// The level of every subsystem without a level of its own (Info unless set).
void setLevel(Level level);
Level level();
// A subsystem's own level, which takes precedence over the global one.
void setLevel(std::string_view subsystem, Level level);

// Sends the output to a file (appended to; it and its folders are created when missing) instead of
// stderr.
bool setOutputFile(const std::string& path, std::string* error = nullptr);
void setOutputToStderr();

// Waits (at most a couple of seconds) until everything logged so far has been written.
void flush();
// Levels and output back to their defaults.
void reset();

bool enabled(std::string_view subsystem, Level level);
void write(std::string_view subsystem, Level level, std::string_view message);

struct Record {
    Level level;
    std::string subsystem;
    std::string message;
};

// Collects every record that passes the levels while it lives.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // The records so far, after waiting for those still queued.
    std::vector<Record> records() const;
    bool contains(std::string_view text) const;
    void clear();

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

class Logger {
public:
    explicit Logger(std::string subsystem) : _subsystem(std::move(subsystem)) {}
    const std::string& subsystem() const { return _subsystem; }

    template <class... Args>
    void log(Level level, fmt::format_string<Args...> format, Args&&... args) const {
        if (!enabled(_subsystem, level)) return;
        std::string message;
        try {
            message = fmt::format(format, std::forward<Args>(args)...);
        } catch (const std::exception& e) {
            message = std::string("(unformattable message: ") + e.what() + ")";
        }
        write(_subsystem, level, message);
    }
    template <class... Args>
    void trace(fmt::format_string<Args...> format, Args&&... args) const {
        log(Level::Trace, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const {
        log(Level::Debug, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const {
        log(Level::Info, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void warn(fmt::format_string<Args...> format, Args&&... args) const {
        log(Level::Warn, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const {
        log(Level::Error, format, std::forward<Args>(args)...);
    }

private:
    std::string _subsystem;
};

// The logger of code that names no subsystem ("main").
const Logger& defaultLogger();

template <class... Args>
void trace(fmt::format_string<Args...> format, Args&&... args) {
    defaultLogger().trace(format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(fmt::format_string<Args...> format, Args&&... args) {
    defaultLogger().debug(format, std::forward<Args>(args)...);
}
template <class... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
    defaultLogger().info(format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(fmt::format_string<Args...> format, Args&&... args) {
    defaultLogger().warn(format, std::forward<Args>(args)...);
}
template <class... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
    defaultLogger().error(format, std::forward<Args>(args)...);
}

}  // namespace platform::log
