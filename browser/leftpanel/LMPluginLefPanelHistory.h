#pragma once
// A history record as the plug-in host hands it to the left panel.
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace browser {

struct LMPluginLefPanelHistory {
    int ID = 0;
    std::string URL, Title;
    std::string Logo;  // favicon file
    std::optional<platform::Date> CreateDatetime;
};

}  // namespace browser
