#pragma once
// The link-open settings section. Here: the one-time carrying over of the older link-open setting.
namespace browser {

inline constexpr const char* kLinkOpenBehaviourKey = "keyLinkOpenBehaviour";

class LMLinkOpenStyleSettingsSection {
public:
    // When the older key "KeyOpenUrlInCurTab" exists: 1 for current tab, 2 for background, 0 otherwise.
    static void upgradeOpenStyleFromOldeVersionApp();
};

}  // namespace browser
