#include "browser/reader/LMPluginReader.h"

#include <mutex>

namespace browser {
namespace {
std::mutex cacheMutex;
std::string& cacheFolder() {
    static std::string folder;
    return folder;
}
}  // namespace

std::string LMPluginReader::cachePath() {
    std::lock_guard lock(cacheMutex);
    return cacheFolder();
}

void LMPluginReader::setCachePath(const std::string& path) {
    std::lock_guard lock(cacheMutex);
    cacheFolder() = path;
}

}  // namespace browser
