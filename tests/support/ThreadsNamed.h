#pragma once
// The threads of this process that carry a given name, read from /proc: how tests see which work runs on
// threads of its own.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kesu_test {

inline std::size_t threadsNamed(const std::string& name) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name.substr(0, 15)) ++count;
    }
    return count;
}

// Waits, without turning any run loop, until no thread carries the name; false after `seconds`.
inline bool waitUntilNoThreadNamed(const std::string& name, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (threadsNamed(name) > 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kesu_test
