/*
 * Holds one home path for the process behind a mutex. setHomeDirectory replaces it; homeDirectory
 * works out a default from the environment while it is empty and then keeps it, so later changes
 * to the environment have no effect.
 */
#include "platform/foundation/Home.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {
std::mutex homeMutex;
std::string& homePath() {
    static std::string path;
    return path;
}

std::string defaultHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // An empty variable counts as unset, here and for HOME.
    if (data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return (base / "kesu-browser" / "home").string();
}
}  // namespace

void setHomeDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    std::lock_guard lock(homeMutex);
    homePath() = path;
}

std::string homeDirectory() {
    std::lock_guard lock(homeMutex);
    if (homePath().empty()) {
        homePath() = defaultHome();
        std::error_code ec;
        std::filesystem::create_directories(homePath(), ec);
    }
    return homePath();
}

}  // namespace platform
