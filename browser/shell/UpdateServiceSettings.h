#pragma once
// The addresses and fixed texts of the update services, each a user-defaults setting whose built-in value
// is the package's: tests and deployments point them elsewhere. None of them is ever logged.
#include <string>

namespace browser {

// The update server of the synchronous exchanges (default: the package file "update_server").
inline constexpr const char* kUpdateServerURLKey = "KesuUpdateServerURL";
// The release server of the data-file updates (default: "release_server" of
// "LMDataUpgrade.bundle/versions_config").
inline constexpr const char* kReleaseServerURLKey = "KesuReleaseServerURL";
// The two texts both ends of a signed update request know (16 and 3 characters by default).
inline constexpr const char* kUpdateSigningTextKey = "KesuUpdateSigningText";
inline constexpr const char* kUpdateSigningSuffixKey = "KesuUpdateSigningSuffix";
// The push service the device token is uploaded to (its base; the path is fixed) and the 11-character text
// mixed into the upload's check value.
inline constexpr const char* kPushServiceURLKey = "KesuPushServiceURL";
inline constexpr const char* kPushCheckTextKey = "KesuPushCheckText";

class UpdateServiceSettings {
public:
    static std::string updateServerURL();
    static std::string releaseServerURL();
    static std::string signingText();
    static std::string signingSuffix();
    static std::string pushServiceURL();
    static std::string pushCheckText();
    // Stands for the random part of a signature when the random number has fewer than five hex digits.
    static constexpr const char* kSignatureFallbackText = "k5e7u";
    static constexpr const char* kDefaultSigningText = "Lm9#pHd2Vx4qTz8w";
    static constexpr const char* kDefaultSigningSuffix = "k3s";
    static constexpr const char* kDefaultPushServiceURL = "http://push.kesu.com";
    static constexpr const char* kDefaultPushCheckText = "kEsUpUsH7c2";
};

}  // namespace browser
