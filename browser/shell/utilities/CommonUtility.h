#pragma once
// Text tests (addresses, e-mail addresses), the main part of an address, folder listings, packaged images
// and the messages of network errors.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct Error;
class Image;
}  // namespace platform

namespace browser {

class CommonUtility {
public:
    // The names of the sub-folders of a folder; empty when it cannot be read.
    static std::vector<std::string> getPackageListFromDirectory(const std::string& folder);
    // The localized message for a URL-loading error code ("KSNetworkMessage_..." keys).
    static std::string messageForNetworkError(const platform::Error& error);
    static std::string messageKeyForNetworkErrorCode(int code);
    // The image of a file in the package's resource folder (not cached); nullptr when unreadable.
    static std::shared_ptr<platform::Image> imageNamed(const std::string& name);
    // Whether the text contains a domain name with a known ending, or a dotted IPv4 address.
    static bool isUrl(const std::optional<std::string>& text);
    static bool isEmail(const std::optional<std::string>& text);
    // "scheme://host" of an address; the whole text when no "/" follows the host; nullopt without "://".
    static std::optional<std::string> fetchMainUrlStr(const std::optional<std::string>& text);
};

}  // namespace browser
