/*
 * Compares addresses, takes view snapshots and builds the feedback and store links. The comparison
 * brings both sides to one normal form, so its result depends only on what normalised() strips.
 * Both link builders assemble the whole address as text first, then percent-escape it and parse
 * it, so a failed parse reaches the caller as an empty optional.
 */
#include "browser/tabs/LMWebHelper.h"

#include <algorithm>

#include "platform/base/AsciiText.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/tabs/LMWeb.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace browser {
namespace {

// Lower case, the scheme and "://" removed at the start only, one trailing "/" dropped.
std::string normalised(const std::string& address) {
    std::string lower = platform::asciiLower(address);
    if (auto colon = lower.find("://"); colon != std::string::npos) {
        bool scheme = colon > 0;
        for (std::size_t i = 0; i < colon && scheme; ++i) {
            char c = lower[i];
            scheme = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        }
        if (scheme) lower.erase(0, colon + 3);
    }
    if (!lower.empty() && lower.back() == '/') lower.pop_back();
    return lower;
}

}  // namespace

bool LMWebHelper::isUrlSameAsUrl(const std::string& a, const std::string& b) {
    // Equal once normalised: "a.com" and "a.com/a.com" differ, http and https or a trailing "/" do not.
    return normalised(a) == normalised(b);
}

bool LMWebHelper::isUrlSameAsUrl(const std::optional<platform::URL>& a, const std::optional<platform::URL>& b) {
    // A missing URL is compared as empty text, so two missing URLs are equal.
    return isUrlSameAsUrl(a ? a->absoluteString() : std::string(), b ? b->absoluteString() : std::string());
}

std::shared_ptr<platform::Image> LMWebHelper::imageForView(platform::View& view, double scale) {
    if (!platform::RunLoop::isMainThread()) {
        platform::log::error("LMErrorRunloopException: LMWebHelper->imageForView:scale: must be called in the main runloop!");
        return nullptr;
    }
    if (view.bounds().width() <= 0 || view.bounds().height() <= 0) return nullptr;
    return view.snapshotImage(scale);
}

int LMWebHelper::getCurrentVersionCode() {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("VersionCode").intValue();
}

std::optional<platform::URL> LMWebHelper::feedbackUrl() {
    auto device = platform::Device::currentDevice();
    std::string build = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    std::string name = platform::stringWithFormat("%@_%@_%@", SysUtils::getDevicePlatform(), device->systemVersion(), build);
    // With platform "iPhone5,2", system "7.0.4" and build "12" the name becomes "iPhone52_704_12".
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == ',' || c == '.'; }), name.end());
    std::string address = platform::stringWithFormat("%@?ua=%@&appversioncode=%@&deviceName=%@", kFeedbackPageAddress,
                                                     device->model(), std::to_string(getCurrentVersionCode()), name);
    // Escaping comes after assembly, since a device model may contain a space.
    return platform::URL::URLWithString(platform::addPercentEscapes(address));
}

std::optional<platform::URL> LMWebHelper::appRatingUrl() {
    std::string address = platform::stringWithFormat(
        "itms-apps://%@/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=%@", kStoreWebHost,
        std::to_string(kAppStoreID));
    return platform::URL::URLWithString(platform::addPercentEscapes(address));
}

}  // namespace browser
