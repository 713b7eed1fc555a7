/*
 * Reads each setting from the user defaults at the time of the call, so a changed value takes
 * effect on the next call. The string settings share one lookup with a fallback, while the account
 * id is also parsed and the host base is cut from the API base.
 */
#include "browser/microblog/MicroblogSettings.h"

#include <charconv>

#include "platform/foundation/UserDefaults.h"

namespace microblog {

namespace {

// A stored empty string counts as unset.
std::string setting(const char* key, const char* fallback) {
    std::optional<std::string> value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

std::string MicroblogSettings::apiBase() { return setting(kAPIBaseKey, kDefaultAPIBase); }
std::string MicroblogSettings::v1Base() { return setting(kV1BaseKey, kDefaultV1Base); }
std::string MicroblogSettings::siteAddress() { return setting(kSiteAddressKey, kDefaultSiteAddress); }
std::int64_t MicroblogSettings::officialAccountId() {
    const std::string text = setting(kOfficialAccountIdKey, "");
    if (text.empty()) return kDefaultOfficialAccountId;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits 64 bits: "12a" stops early and an overflow sets
    // ec, and both give 0, not the default account.
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string MicroblogSettings::appKey() { return setting(kAppKeyKey, kDefaultAppKey); }
std::string MicroblogSettings::appSecret() { return setting(kAppSecretKey, kDefaultAppSecret); }

std::string MicroblogSettings::apiHostBase() {
    const std::string base = apiBase();
    const std::size_t scheme = base.find("://");
    // Skips the three characters of "://", whose own slashes would otherwise match. In the default
    // base the scheme ends at index 5, so the search starts at 8 and stops at the slash before the
    // "2".
    const std::size_t path = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? base : base.substr(0, path);
}

std::string MicroblogSettings::consumerKey() { return setting(kConsumerKeyKey, ""); }
std::string MicroblogSettings::consumerSecret() { return setting(kConsumerSecretKey, ""); }

}  // namespace microblog
