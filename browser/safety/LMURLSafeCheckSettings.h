#pragma once
// Where the URL safety service lives and how a query is signed. Each is a user default with the built-in
// value as its fallback, so that tests point the check at a loopback fake. The signing word is never logged.
#include <cstdint>
#include <string>

namespace browser {

inline constexpr const char* kURLCheckServerHostKey = "KesuURLCheckServerHost";
inline constexpr const char* kURLCheckHTTPPortKey = "KesuURLCheckHTTPPort";
inline constexpr const char* kURLCheckUDPPortKey = "KesuURLCheckUDPPort";
inline constexpr const char* kURLCheckSigningWordKey = "KesuURLCheckSigningWord";
inline constexpr const char* kURLCheckTabletSourceKey = "KesuURLCheckTabletSource";
inline constexpr const char* kURLCheckPhoneSourceKey = "KesuURLCheckPhoneSource";

struct LMURLSafeCheckSettings {
    static std::string serverHost();
    static std::uint16_t httpPort();
    // Port 53 by default, which needs root to serve.
    static std::uint16_t udpPort();
    static std::string signingWord();
    // The edition's "src" value: one for tablets, another for phones.
    static std::string source();
};

}  // namespace browser
