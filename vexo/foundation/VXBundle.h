#pragma once
// Values of the application package's information list, and the path of the component's text table.
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace vexo {

class VXBundle {
public:
    // The resource path joined with "LocalString_<code>.plist".
    static std::string filePathWithLanguage(const std::string& languageCode);
    // The information dictionary's value for the key (null when absent).
    static platform::Value bundleValueForKey(const std::string& key);
    static std::optional<std::string> identifier();
    static std::optional<std::string> executable();
    static std::optional<std::string> displayName();
    static std::optional<std::string> applicationName();
    static std::optional<std::string> buildVersion();
    static std::optional<std::string> version();
    // The last link scheme of the last URL type; nullopt when the list holds none or an unexpected kind.
    static std::optional<std::string> URLSchemes();
};

}  // namespace vexo
