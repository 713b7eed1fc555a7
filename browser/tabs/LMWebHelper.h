#pragma once
// The one address comparison by which pages and tabs are found by address.
#include <optional>
#include <string>

#include "platform/base/URL.h"

namespace browser {

class LMWebHelper {
public:
    // Equal addresses apart from the scheme, letter case and one trailing "/".
    static bool isUrlSameAsUrl(const std::optional<platform::URL>& a, const std::optional<platform::URL>& b);
    static bool isUrlSameAsUrl(const std::string& a, const std::string& b);
};

}  // namespace browser
