#include "vexo/foundation/VXUtility.h"

#include <cstdlib>

#include "platform/base/Value.h"
#include "platform/foundation/UserDefaults.h"

namespace vexo {

bool VXIsNonEmptyString(const platform::Value& object) { return object.isString() && !object.string()->empty(); }

bool VXIsNonEmptyString(const std::optional<std::string>& object) { return object && !object->empty(); }

namespace {

// "zh_CN.UTF-8" or "zh_CN@euro" gives "zh_CN"; "C" and "POSIX" name no locale.
std::string currentLocaleIdentifier() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        const std::size_t cut = id.find_first_of(".@");
        if (cut != std::string::npos) id.resize(cut);
        if (!id.empty() && id != "C" && id != "POSIX") return id;
    }
    return "en_US";
}

}  // namespace

std::string VXPreferredLocale() {
    const std::optional<platform::Value::Array> languages =
        platform::UserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    if (languages && !languages->empty() && VXIsNonEmptyString(languages->front())) {
        return *languages->front().string();
    }
    return currentLocaleIdentifier();
}

}  // namespace vexo
