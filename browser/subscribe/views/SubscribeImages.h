#pragma once
// The picker's pictures ("StartViewResources.bundle/Images/<name>") and texts (the package's strings, the
// key itself when missing).
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

namespace browser {

inline std::shared_ptr<platform::Image> subscribeImage(const std::string& name) {
    return platform::Image::imageNamed("StartViewResources.bundle/Images/" + name);
}

inline std::string subscribeText(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, key);
}

}  // namespace browser
