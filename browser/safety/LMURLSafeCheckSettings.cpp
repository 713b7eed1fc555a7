/*
 * Answers each setting from the user defaults at the moment it is asked for and keeps no copy, so
 * a changed default counts from the next call.
 */
#include "browser/safety/LMURLSafeCheckSettings.h"

#include "browser/shell/utilities/SysUtils.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {
namespace {

// An empty string counts as not set, so clearing a default brings the built-in value back.
std::string text(const char* key, const char* fallback) {
    std::optional<std::string> value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

// The range is tested on the wide number before the cast: 70000 gives the fallback, where a bare
// cast would wrap to 4464. Zero, negative and missing values give the fallback too.
std::uint16_t port(const char* key, std::uint16_t fallback) {
    platform::Value value = platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    long long number = value.integerValue();
    return number > 0 && number <= 65535 ? static_cast<std::uint16_t>(number) : fallback;
}

}  // namespace

std::string LMURLSafeCheckSettings::serverHost() { return text(kURLCheckServerHostKey, "urlcheck.kesu.com"); }
std::uint16_t LMURLSafeCheckSettings::httpPort() { return port(kURLCheckHTTPPortKey, 80); }
std::uint16_t LMURLSafeCheckSettings::udpPort() { return port(kURLCheckUDPPortKey, 53); }
std::string LMURLSafeCheckSettings::signingWord() { return text(kURLCheckSigningWordKey, "k5u0rlSafe"); }

std::string LMURLSafeCheckSettings::source() {
    return SysUtils::isIpadOS() ? text(kURLCheckTabletSourceKey, "kesu_hd_browser")
                                : text(kURLCheckPhoneSourceKey, "kesu_phone_browser");
}

}  // namespace browser
