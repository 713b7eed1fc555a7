#include "browser/microblog/MicroblogSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace microblog {

namespace {

std::string setting(const char* key, const char* fallback) {
    std::optional<std::string> value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

std::string MicroblogSettings::apiBase() { return setting(kAPIBaseKey, kDefaultAPIBase); }
std::string MicroblogSettings::v1Base() { return setting(kV1BaseKey, kDefaultV1Base); }
std::string MicroblogSettings::siteAddress() { return setting(kSiteAddressKey, kDefaultSiteAddress); }
std::string MicroblogSettings::consumerKey() { return setting(kConsumerKeyKey, ""); }
std::string MicroblogSettings::consumerSecret() { return setting(kConsumerSecretKey, ""); }

}  // namespace microblog
