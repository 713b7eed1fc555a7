#include "platform/foundation/UserPicturesFolder.h"

#include <cstdlib>
#include <fstream>

#include "platform/foundation/Home.h"

namespace platform {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of a line `XDG_PICTURES_DIR="$HOME/Pictures"`, quotes removed and "$HOME" expanded; empty
// for any other line.
std::string picturesEntry(const std::string& line, const std::string& home) {
    const std::string key = "XDG_PICTURES_DIR=";
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return "";
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return "";
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
        if (home.empty()) return "";
        value = home + value.substr(5);
    }
    // Only absolute folders count (the format allows "$HOME/..." or an absolute path).
    return !value.empty() && value.front() == '/' ? value : "";
}

}  // namespace

std::string userPicturesFolder() {
    std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') config = home.empty() ? "" : home + "/.config";
    std::string found;
    if (!config.empty()) {
        std::ifstream file(config + "/user-dirs.dirs");
        for (std::string line; std::getline(file, line);)
            if (auto entry = picturesEntry(line, home); !entry.empty()) found = entry;  // the last one wins
    }
    return found;
}

std::string savedPhotosFolder() { return homeDirectory() + "/Media/DCIM/100APPLE"; }

}  // namespace platform
