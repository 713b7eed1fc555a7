#pragma once
// One category of the channel catalogue: its name and its channels in catalogue order. The category named
// "default" (any letter case) holds the channels selected for a new user.
#include <memory>
#include <string>
#include <vector>

#include "browser/subscribe/ChannelData.h"
#include "platform/base/AsciiText.h"

namespace browser {

struct CategoryData {
    std::vector<std::shared_ptr<ChannelData>> channels;
    std::string name;
    bool isDefault() const { return platform::equalsIgnoringAsciiCase(name, "default"); }
};

}  // namespace browser
