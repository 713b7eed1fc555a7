#pragma once
// The bookmarks, history and account panel plug-in as far as the host needs it: its cache folder, the
// history records it last received from the host, and the one-time import of older bookmarks.
#include <memory>
#include <string>
#include <vector>

#include "browser/leftpanel/LMPluginLefPanelHistory.h"
#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace browser {

class LMPluginLeftPanel : public LMPluginProtocol {
public:
    static std::shared_ptr<LMPluginLeftPanel> sharedInstance();
    static std::string name() { return "LMPluginLeftPanel"; }
    static void setCachePath(const std::string& path) { sharedInstance()->_cachePath = path; }
    // Listens for the host's history answers.
    static void onLoad();
    static void onUnload() {}
    static std::shared_ptr<platform::View> view(const platform::URL&, const std::string&) { return nullptr; }

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    void onDetachView(const std::shared_ptr<platform::View>&) override {}
    void clearCache() override {}

    const std::string& cachePath() const { return _cachePath; }
    const std::vector<LMPluginLefPanelHistory>& historyItems() const { return _history; }
    // The older application kept no bookmarks on this platform: counted, nothing to carry over.
    void upgradeLocalBookmarkFromOldApp() { ++_bookmarkUpgrades; }
    int bookmarkUpgradeCount() const { return _bookmarkUpgrades; }

    ~LMPluginLeftPanel() override;

private:
    std::string _cachePath;
    std::vector<LMPluginLefPanelHistory> _history;
    int _bookmarkUpgrades = 0;
    bool _observing = false;
};

}  // namespace browser
