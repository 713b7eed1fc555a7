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

    // The application's "VersionCode" information value.
    static int getCurrentVersionCode();
    // The feedback page with the device model, the version code and "<platform>_<system>_<build>" (every
    // "," and "." removed) in its query.
    static std::optional<platform::URL> feedbackUrl();
    // The store's review page of this application.
    static std::optional<platform::URL> appRatingUrl();
    static int appID() { return kAppStoreID; }

    static constexpr const char* kFeedbackPageAddress = "http://feedback.kesu.example/feedback/index";
    static constexpr int kAppStoreID = 520310612;
};

}  // namespace browser
