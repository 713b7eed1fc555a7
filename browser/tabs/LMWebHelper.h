#pragma once
// The one address comparison by which pages and tabs are found by address.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/URL.h"

namespace platform {
class Image;
class View;
}  // namespace platform

namespace browser {

class LMWebHelper {
public:
    // Equal addresses apart from the scheme, letter case and one trailing "/".
    static bool isUrlSameAsUrl(const std::optional<platform::URL>& a, const std::optional<platform::URL>& b);
    static bool isUrlSameAsUrl(const std::string& a, const std::string& b);
    // The view drawn into an opaque picture at `scale`; nullptr for a view without area, and (with a log
    // line) off the main thread, where views may not be drawn.
    static std::shared_ptr<platform::Image> imageForView(platform::View& view, double scale);
};

}  // namespace browser
