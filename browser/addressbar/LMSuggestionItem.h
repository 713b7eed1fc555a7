#pragma once
// One row of the suggestion list: a history or most-used site (href, title, image, visits) or a completion
// of the suggestion service (suggestion).
#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace browser {

struct LMSuggestionItem {
    std::string href;
    std::string title;
    std::shared_ptr<platform::Image> image;
    std::string suggestion;
    int visits = 0;
};

}  // namespace browser
