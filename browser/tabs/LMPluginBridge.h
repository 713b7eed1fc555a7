#pragma once
// The plug-in host. Stand-in until the plug-in host is built: the two imports of older plug-in settings
// (nothing to import on this platform) and whether a reader tab is open.
#include <atomic>
#include <memory>

namespace browser {

class LMPluginBridge {
public:
    static std::shared_ptr<LMPluginBridge> sharedInstance();

    void upgradePathSettingFromOldVersionApp() { ++_pathSettingUpgrades; }
    void upgradeLocalBookmarkFromOldApp() { ++_bookmarkUpgrades; }
    int pathSettingUpgradeCount() const { return _pathSettingUpgrades; }
    int bookmarkUpgradeCount() const { return _bookmarkUpgrades; }

    // Whether a reader page is shown in some tab (the reader plug-in reports it).
    bool hasReaderTabs() const { return _readerTabs > 0; }
    void setReaderTabCount(int count) { _readerTabs = count; }

private:
    std::atomic<int> _pathSettingUpgrades{0};
    std::atomic<int> _bookmarkUpgrades{0};
    int _readerTabs = 0;
};

}  // namespace browser
