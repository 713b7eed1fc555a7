#pragma once
// A styled text with an optional address: one hot word of the video page.
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace browser {

struct TextAttr {
    std::string text;
    platform::Color color;
    platform::Font font;
    std::optional<std::string> url;
};

}  // namespace browser
