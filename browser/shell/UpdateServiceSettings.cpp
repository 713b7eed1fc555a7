/*
 * Looks up each address and text of the update services anew at every call, so a changed setting
 * takes effect at the next one. A non-empty user-defaults value wins. Otherwise the two server
 * addresses are read from files in the package, and the other texts fall back to constants in the
 * header. A server address comes back empty when its file is missing or unreadable, so callers
 * must be ready for that.
 */
#include "browser/shell/UpdateServiceSettings.h"

#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

namespace {

std::optional<std::string> setting(const char* key) {
    std::optional<std::string> value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    // An empty stored text counts as unset and selects the built-in value.
    if (value && !value->empty()) return value;
    return std::nullopt;
}

// Strips the end of the text only: "abc \r\n" becomes "abc", while leading blanks stay. A line end
// after the address in the file would otherwise become part of it.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

std::string UpdateServiceSettings::updateServerURL() {
    if (auto value = setting(kUpdateServerURLKey)) return *value;
    std::string path = platform::Bundle::mainBundle()->pathForResource("update_server", "");
    if (path.empty()) return {};
    auto data = platform::FileManager::contentsAtPath(path);
    if (!data) return {};
    return trimmed(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()));
}

std::string UpdateServiceSettings::releaseServerURL() {
    if (auto value = setting(kReleaseServerURLKey)) return *value;
    std::string path =
        platform::Bundle::mainBundle()->pathForResource("versions_config", "plist", "LMDataUpgrade.bundle");
    if (path.empty()) return {};
    auto config = platform::PropertyList::readDictionaryFile(path);
    if (!config) return {};
    return (*config)["release_server"].stringValue();
}

std::string UpdateServiceSettings::signingText() {
    return setting(kUpdateSigningTextKey).value_or(kDefaultSigningText);
}

std::string UpdateServiceSettings::signingSuffix() {
    return setting(kUpdateSigningSuffixKey).value_or(kDefaultSigningSuffix);
}

std::string UpdateServiceSettings::pushServiceURL() {
    return setting(kPushServiceURLKey).value_or(kDefaultPushServiceURL);
}

std::string UpdateServiceSettings::pushCheckText() {
    return setting(kPushCheckTextKey).value_or(kDefaultPushCheckText);
}

}  // namespace browser
