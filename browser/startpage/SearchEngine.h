#pragma once
// A video search engine row of the suggestion list: its name, the address prefix the keyword is appended
// to, and its logo.
#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace browser {

struct SearchEngine {
    std::string name;
    std::string url;
    std::shared_ptr<platform::Image> logo;
};

}  // namespace browser
