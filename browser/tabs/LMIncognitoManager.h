#pragma once
// The private-browsing switch: the mode flag, its marker file "incognito.lock" in the hidden cache folder
// (present while private browsing is on) and the notification posted when the mode changes.
#include <memory>

namespace browser {

inline constexpr const char* LMPrivacyModeChangedNotification = "LMPrivacyModeChangedNotification";
inline constexpr const char* LMPrivacyModeLastIncognitoModeKey = "LMPrivacyModeLastIncognitoModeKey";

class LMIncognitoManager {
public:
    static std::shared_ptr<LMIncognitoManager> sharedInstance();
    bool incognito() const { return _incognito; }
    // Posts the notification (user info: the previous mode) when the mode really changes.
    void setIncognito(bool incognito);

private:
    bool _incognito = false;
};

}  // namespace browser
