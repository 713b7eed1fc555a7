#pragma once
// The floating quick-action menu plug-in as far as the host needs it: whether the menu is switched off in
// its settings, hidden or allowed to show, and the carrying over of the older menu position setting.
#include <memory>
#include <string>

#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace browser {

class LMPluginPath : public LMPluginProtocol {
public:
    static std::shared_ptr<LMPluginPath> sharedInstance();
    static std::string name() { return "LMPluginPath"; }
    static void setCachePath(const std::string&) {}
    static void onLoad() { sharedInstance()->_placed = true; }
    static void onUnload() {}
    static std::shared_ptr<platform::View> view(const platform::URL&, const std::string&) { return nullptr; }

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    void onDetachView(const std::shared_ptr<platform::View>&) override {}
    void clearCache() override {}

    // The settings switch "pathMenuHidden" (user defaults).
    bool isSettingPanelPathHidden() const;
    bool isPathMenuHidden() const { return _pathMenuHidden; }
    void setPathMenuHiden(bool hidden) { _pathMenuHidden = hidden; }
    void setPathShowEnable(bool enable) { _pathShowEnabled = enable; }
    bool isPathShowEnable() const { return _pathShowEnabled; }
    bool isPlaced() const { return _placed; }
    // The older application kept no menu position on this platform: counted, nothing to carry over.
    void upgradePathSettingFromOldVersionApp() { ++_settingUpgrades; }
    int settingUpgradeCount() const { return _settingUpgrades; }

private:
    bool _pathMenuHidden = false;
    bool _pathShowEnabled = true;
    bool _placed = false;
    int _settingUpgrades = 0;
};

}  // namespace browser
