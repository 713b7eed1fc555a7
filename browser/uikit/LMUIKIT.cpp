/*
 * Joins bundle, folder and name into a path without looking whether the file exists; the type is
 * range-checked because it indexes the folder table.
 */
#include "browser/uikit/LMUIKIT.h"

#include "platform/base/Format.h"

namespace browser {

std::optional<std::string> LMUIKIT::resourcePathOf(const std::string& name, int type) {
    static const char* const kFolders[] = {"", "/Images", "/Audios", "/Plists"};
    if (name.empty() || type < 0 || type > 3) return std::nullopt;
    return std::string("resLMUIKIT.bundle") + kFolders[type] + "/" + name;
}

}  // namespace browser
