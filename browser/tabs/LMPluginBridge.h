#pragma once
// The plug-in host, as far as the browser's main road needs it: the two imports of older plug-in settings
// (nothing to import on this platform), whether a reader tab is open, the starter view shown over new
// tabs (a plain start view until the start page plug-in comes), detached plug-in views, and the path
// menu switches, and the browser's rotation lock.
#include <atomic>
#include <memory>
#include <vector>

#include "browser/tabs/LMReaderServerInfo.h"

namespace platform {
class View;
}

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

    // A new starter view (the view over new tabs).
    std::shared_ptr<platform::View> starterPageView();
    // A plug-in's view left its page.
    void onDetatchPluginView(const std::shared_ptr<platform::View>& view);
    const std::vector<std::weak_ptr<platform::View>>& detachedViews() const { return _detached; }
    void mainviewSetPathShowEnable(bool enable) { _pathShowEnabled = enable; }
    void mainviewSetPathMenuHidden(bool hidden) { _pathMenuHidden = hidden; }
    bool pathShowEnabled() const { return _pathShowEnabled; }
    bool pathMenuHidden() const { return _pathMenuHidden; }

    // The browser's rotation lock (the lock-screen setting): whether the interface may turn freely, and the
    // orientation it keeps while it may not (1 to 4; 0 for none yet).
    bool allowsRotating() const;
    int fixedOrientation() const;
    void setFixedOrientation(int orientation);

    // The reader server settings (a setting, so tests point them at a loopback fake).
    const LMReaderServerInfo& readerServerInfo() const { return _readerServerInfo; }
    void setReaderServerInfo(LMReaderServerInfo info) { _readerServerInfo = std::move(info); }

private:
    std::atomic<int> _pathSettingUpgrades{0};
    std::atomic<int> _bookmarkUpgrades{0};
    int _readerTabs = 0;
    std::vector<std::weak_ptr<platform::View>> _detached;
    bool _pathShowEnabled = true;
    bool _pathMenuHidden = false;
    LMReaderServerInfo _readerServerInfo;
};

}  // namespace browser
