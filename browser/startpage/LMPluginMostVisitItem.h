#pragma once
// A most-visited entry as the plug-in host hands it to the start page.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace platform {
class Image;
}

namespace browser {

struct LMPluginMostVisitItem {
    std::string title, href, host;
    std::optional<platform::Date> date;
    std::string imageFilePath;
    std::shared_ptr<platform::Image> image;
};

}  // namespace browser
