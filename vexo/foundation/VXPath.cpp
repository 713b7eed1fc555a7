/*
 * Appends fixed subfolders to the platform's home directory; home() drops one trailing slash
 * first, so "/var/home/" plus "/Documents" joins as "/var/home/Documents" without a doubled
 * separator.
 */
#include "vexo/foundation/VXPath.h"

#include "platform/foundation/Home.h"

namespace vexo {
namespace {

std::string home() {
    std::string path = platform::homeDirectory();
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string VXPath::systemFilePath() { return home() + "/Library/Private Documents/VexoPlayer"; }
std::string VXPath::cachesPath() { return home() + "/Library/Caches"; }
std::string VXPath::documentPath() { return home() + "/Documents"; }

}  // namespace vexo
