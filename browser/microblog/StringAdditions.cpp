#include "browser/microblog/StringAdditions.h"

#include "platform/base/PercentEscape.h"

namespace microblog {


std::string URLEncodedString(std::string_view text) { return platform::addPercentEscapesKeeping(text, "-_.~"); }

std::string encodeAsURIComponent(std::string_view text) { return platform::addPercentEscapesKeeping(text, "-_"); }

std::optional<std::string> URLDecodedString(std::string_view text) {
    return platform::replacePercentEscapes(text);
}

}  // namespace microblog
