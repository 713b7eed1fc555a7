#pragma once
// The addresses and the client key of the account and bookmark profile services. They are user-defaults
// settings with these defaults, so that tests and other installations point the client elsewhere.
#include <string>

namespace browser {

// The log-in host's "intf.php?" address (log-in, captcha for log-in, avatar upload).
inline constexpr const char* kAccountLoginServiceURLKey = "KesuAccountLoginServiceURL";
inline constexpr const char* kDefaultAccountLoginServiceURL = "http://login.kesu.com/intf.php?";
// The registration host's "intf.php?" address (registration, captcha for registration).
inline constexpr const char* kAccountRegisterServiceURLKey = "KesuAccountRegisterServiceURL";
inline constexpr const char* kDefaultAccountRegisterServiceURL = "http://reg.kesu.com/intf.php?";
// The bookmark profile host, without a trailing "/".
inline constexpr const char* kBookmarkProfileServiceURLKey = "KesuBookmarkProfileServiceURL";
inline constexpr const char* kDefaultBookmarkProfileServiceURL = "http://profile.kesu.com";
// The account service's password-recovery page.
inline constexpr const char* kAccountPasswordRecoveryURLKey = "KesuAccountPasswordRecoveryURL";
inline constexpr const char* kDefaultAccountPasswordRecoveryURL = "http://login.kesu.com/findpwd/";
// The read-later (browser cloud-data) service, without a trailing "/"; requests go to its "/api.php".
inline constexpr const char* kReadLaterServiceURLKey = "KesuReadLaterServiceURL";
inline constexpr const char* kDefaultReadLaterServiceURL = "http://bcloud.kesu.com";
// The 10-character key mixed into every account service signature.
inline constexpr const char* kAccountClientKeyKey = "KesuAccountClientKey";
inline constexpr const char* kDefaultAccountClientKey = "k7su2b0x9q";

// The setting's value, or its default when unset or empty.
std::string accountSetting(const char* key, const char* fallback);

}  // namespace browser
