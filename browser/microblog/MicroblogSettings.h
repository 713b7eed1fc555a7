#pragma once
// Where the microblog service lives and the version-1 application credentials: user-defaults settings, so
// that a deployment (or a test) points them elsewhere. The defaults are used while a key is unset.
#include <cstdint>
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

    // Our own account on the service, which a new user may follow.
    static constexpr const char* kOfficialAccountIdKey = "MicroblogOfficialAccountId";
    static constexpr std::int64_t kDefaultOfficialAccountId = 1904178193;
    // The application credentials of the password sign-in.
    static constexpr const char* kAppKeyKey = "MicroblogAppKey";
    static constexpr const char* kDefaultAppKey = "7302918467";
    static constexpr const char* kAppSecretKey = "MicroblogAppSecret";
    static constexpr const char* kDefaultAppSecret = "3f0c1d2e8b7a6094d5e3c2b1a0f9e8d7";

    static std::string apiBase();
    static std::int64_t officialAccountId();
    static std::string appKey();
    static std::string appSecret();
    // Scheme and host of the version-2 API base, where the token endpoint lives.
    static std::string apiHostBase();
    static std::string v1Base();
    static std::string siteAddress();
    static std::string consumerKey();
    static std::string consumerSecret();
};

}  // namespace microblog
