#pragma once
// Where the microblog service lives and the version-1 application credentials: user-defaults settings, so
// that a deployment (or a test) points them elsewhere. The defaults are used while a key is unset.
#include <string>

namespace microblog {

struct MicroblogSettings {
    // The version-2 API base: scheme, host and "/2".
    static constexpr const char* kAPIBaseKey = "MicroblogAPIBase";
    static constexpr const char* kDefaultAPIBase = "https://api.microblog.invalid/2";
    // The version-1 API base: scheme and host.
    static constexpr const char* kV1BaseKey = "MicroblogV1APIBase";
    static constexpr const char* kDefaultV1Base = "http://api.microblog.invalid";
    // The service's web site.
    static constexpr const char* kSiteAddressKey = "MicroblogSiteAddress";
    static constexpr const char* kDefaultSiteAddress = "http://microblog.invalid";
    // The version-1 application credentials.
    static constexpr const char* kConsumerKeyKey = "MicroblogConsumerKey";
    static constexpr const char* kConsumerSecretKey = "MicroblogConsumerSecret";

    static std::string apiBase();
    static std::string v1Base();
    static std::string siteAddress();
    static std::string consumerKey();
    static std::string consumerSecret();
};

}  // namespace microblog
