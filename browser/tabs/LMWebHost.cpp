#include "browser/tabs/LMWebHost.h"

#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMWebHost> LMWebHost::sharedInstance() { return platform::Singletons::get<LMWebHost>(); }

std::string LMWebHost::mostVisitListPath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/LMMostVisit.plist";
}

void LMWebHost::presetDefaultMostUsed() {
    auto fm = platform::FileManager::defaultManager();
    std::string list = mostVisitListPath();
    if (fm->fileExistsAtPath(list)) return;
    std::string preset = platform::Bundle::mainBundle()->pathForResource(
        "startview_default_most_visited_site", "plist", "StartViewResources.bundle/Misc");
    if (preset.empty()) return;
    platform::FileError error;
    if (!fm->copyItemAtPath(preset, list, &error))
        platform::log::warn("LMWebHost: cannot write the most-visited preset: {}", error.message);
}

void LMWebHost::upgradeData() {
    // The older application kept no data on this platform: there is nothing to carry over.
    ++_upgradeDataCount;
}

bool LMWebHost::handleOutterUrl(const std::string& url) {
    std::optional<platform::URL> parsed = platform::URL::URLWithString(url);
    if (!parsed || parsed->scheme() != "kesu") return false;
    platform::log::info("handleOutterUrl:, {}", url);
    std::string rest = url;
    for (std::size_t at; (at = rest.find("kesu://")) != std::string::npos;) rest.erase(at, 7);
    std::optional<platform::URL> target = platform::URL::URLWithString(rest);
    if (!target) return false;
    _pendingOutterUrl = target->absoluteString();
    return true;
}

}  // namespace browser
