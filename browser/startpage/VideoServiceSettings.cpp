#include "browser/startpage/VideoServiceSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace browser {

namespace {

std::string setting(const char* key, const char* fallback) {
    auto value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    std::string text = value && !value->empty() ? *value : std::string(fallback);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string VideoServiceSettings::recommendServiceURL() {
    return setting(kVideoRecommendServiceURLKey, kDefaultRecommendService) + "/ib";
}

std::string VideoServiceSettings::defaultSearchDomain() {
    return setting(kVideoSearchDomainKey, kDefaultSearchDomain);
}

std::string VideoServiceSettings::rankingPageURL() {
    return setting(kVideoRankingHostKey, kDefaultRankingHost) + "/top/";
}

std::string VideoServiceSettings::searchStatisticsURL() {
    return setting(kVideoSearchStatisticsURLKey, kDefaultSearchStatistics);
}

std::string VideoServiceSettings::channelServiceURL() {
    return setting(kVideoChannelServiceURLKey, kDefaultChannelService) + "/get_dianying";
}

std::string VideoServiceSettings::withScheme(const std::string& address) {
    if (address.empty()) return address;
    auto colon = address.find("://");
    auto firstSlash = address.find('/');
    if (colon != std::string::npos && (firstSlash == std::string::npos || colon < firstSlash)) return address;
    return "http://" + address;
}

}  // namespace browser
