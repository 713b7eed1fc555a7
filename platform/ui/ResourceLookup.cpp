/*
 * Looks a resource up in the main bundle and gives an empty path when there is no main bundle.
 */
#include "platform/ui/ResourceLookup.h"

#include "platform/foundation/Bundle.h"

namespace platform::resource_lookup {

std::string pathForResource(const std::string& name, const std::string& type, const std::string& directory) {
    auto bundle = Bundle::mainBundle();
    if (!bundle) return {};
    return bundle->pathForResource(name, type, directory);
}

}  // namespace platform::resource_lookup
