#pragma once
// The outside addresses of the video pages, each a user-defaults setting with a built-in default so that
// tests and deployments can point them elsewhere.
#include <string>

namespace browser {

// The recommendation service's base (scheme and host); its requests go below "/ib".
inline constexpr const char* kVideoRecommendServiceURLKey = "KesuVideoRecommendServiceURL";
// The video search site's host, used until the service's common settings name one.
inline constexpr const char* kVideoSearchDomainKey = "KesuVideoSearchDomain";
// The base of the video site's ranking page; the page is "/top/" below it.
inline constexpr const char* kVideoRankingHostKey = "KesuVideoRankingHost";
// The search-statistics address: addresses that contain it arrive already escaped.
inline constexpr const char* kVideoSearchStatisticsURLKey = "KesuVideoSearchStatisticsURL";
// The video channel service's base; its requests go below "/get_dianying".
inline constexpr const char* kVideoChannelServiceURLKey = "KesuVideoChannelServiceURL";

class VideoServiceSettings {
public:
    static std::string recommendServiceURL();  // "<base>/ib"
    static std::string defaultSearchDomain();
    static std::string rankingPageURL();  // "<host>/top/"
    static std::string searchStatisticsURL();
    static std::string channelServiceURL();  // "<base>/get_dianying"

    // "http://" before an address that carries no scheme, so a bare host loads.
    static std::string withScheme(const std::string& address);

    static constexpr const char* kDefaultRecommendService = "http://vr.kesu.com";
    static constexpr const char* kDefaultSearchDomain = "so.kesu.com";
    static constexpr const char* kDefaultRankingHost = "http://so.kesu.com";
    static constexpr const char* kDefaultSearchStatistics = "http://stat.kesu.com/so";
    static constexpr const char* kDefaultChannelService = "http://movie.kesu.com";
};

}  // namespace browser
