#pragma once
// The private-browsing switch: the mode flag, read at start from the marker file "incognito.lock" in the
// hidden cache folder (the browser starts private when it is there), and the notification posted on every
// switch, also one that keeps the mode.
#include <memory>
#include <string>

namespace browser {

inline constexpr const char* LMPrivacyModeChangedNotification = "LMPrivacyModeChangedNotification";
inline constexpr const char* LMPrivacyModeLastIncognitoModeKey = "LMPrivacyModeLastIncognitoModeKey";

class LMSettingViewPrivacy;

class LMIncognitoManager {
public:
    static std::shared_ptr<LMIncognitoManager> sharedInstance();
    LMIncognitoManager();
    bool incognito() const { return _incognito; }
    bool isPrivacyMode() const { return _incognito; }
    // Stores the mode and posts the notification (user info: the previous mode), even when unchanged.
    void setIncognito(bool incognito);
    void setPrivacyMode(bool privacy) { setIncognito(privacy); }
    // A new private-mode switch cell for the "more" grid; the browser itself registers none.
    std::shared_ptr<LMSettingViewPrivacy> privacySettingView() const;
    static std::string getTagTabsModeFilePath();
    void checkBrowserTabsMode();

private:
    bool _incognito = false;
};

}  // namespace browser
