#pragma once
// The HTTPS white list: hosts whose untrusted certificates are accepted without asking. The working copy
// "httpsWhiteList.plist" in the hidden cache folder is replaced by the package's copy only when that is
// newer ("KWhiteListVersion", a number or a numeric text).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/URL.h"

namespace browser {

// The host key of an address: its host as written, or for a text without scheme and host its path.
std::string httpsWhiteHostKey(const std::string& address);

class LMHttpsWhiteUrl {
public:
    explicit LMHttpsWhiteUrl(const std::string& text);
    const std::optional<platform::URL>& whiteUrl() const { return _whiteUrl; }
    const std::string& whiteHost() const { return _whiteHost; }
    bool whiteUrlMatches(const std::string& address) const;

private:
    std::optional<platform::URL> _whiteUrl;
    std::string _whiteHost;
};

class LMHttpsWhiteListManager {
public:
    static std::shared_ptr<LMHttpsWhiteListManager> sharedInstance();

    static std::string workingCopyPath();
    // Puts the package's copy in place when it is newer than the working copy; no for no path.
    static bool perpareWhiteList(const std::string& path);
    void loadWhiteList();
    // A later entry with the same host replaces the earlier; entries without a host are not kept.
    void addHttpsWihteList(const LMHttpsWhiteUrl& entry);
    bool whiteUrl(const std::string& address) const;
    void upgrade() {}

    const std::map<std::string, LMHttpsWhiteUrl>& whiteList() const { return _whiteList; }

private:
    std::map<std::string, LMHttpsWhiteUrl> _whiteList;
};

}  // namespace browser
