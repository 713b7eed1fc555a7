#pragma once
// Paths of the UI kit's own resource files inside "resLMUIKIT.bundle", and the kit's debug check for caller
// errors (it stops a debug build and does nothing in a release build).
#include <cassert>
#include <optional>
#include <string>

namespace browser {

class LMUIKIT {
public:
    // "resLMUIKIT.bundle%@/%@" with the folder of the type: 0 the bundle's root, 1 "/Images", 2 "/Audios",
    // 3 "/Plists". nullopt for an empty name or another type.
    static std::optional<std::string> resourcePathOf(const std::string& name, int type);
};

}  // namespace browser

// A caller error the kit does not serve: stops debug builds, leaves release builds unharmed.
#define LMUIKIT_CHECK(condition) assert(condition)
