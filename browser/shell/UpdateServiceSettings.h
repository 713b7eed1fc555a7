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

class UpdateServiceSettings {
public:
    static std::string updateServerURL();
    static std::string releaseServerURL();
    static std::string signingText();
    static std::string signingSuffix();
    // Stands for the random part of a signature when the random number has fewer than five hex digits.
    static constexpr const char* kSignatureFallbackText = "k5e7u";
    static constexpr const char* kDefaultSigningText = "Lm9#pHd2Vx4qTz8w";
    static constexpr const char* kDefaultSigningSuffix = "k3s";
};

}  // namespace browser
