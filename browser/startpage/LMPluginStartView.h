#pragma once
// The start page plug-in: its cache folder, the home button of the tool bar (tag 140) and the way home,
// and the start views laid over starter pages (the one made last is held until a page detaches it).
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/LMPluginMostVisitItem.h"
#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace browser {

class LMStartView;

inline constexpr long kHomeToolbarItemTag = 140;

class LMPluginStartView : public LMPluginProtocol, public std::enable_shared_from_this<LMPluginStartView> {
public:
    static std::shared_ptr<LMPluginStartView> sharedInstance();
    static std::string name() { return "LMPluginStartView"; }
    static void setCachePath(const std::string& path);
    // Empty until the host sets it.
    static std::string cachePath();
    // Puts the home button into the tool bar and listens for purged snapshots.
    static void onLoad();
    static void onUnload();
    // A new start view, held as the current one.
    static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);
    // The "channel icon" folder of the cache folder, made when missing; empty when it cannot be made.
    static std::string updateChannelIconPath();

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    // Forgets the current start view, whatever view is passed.
    void onDetachView(const std::shared_ptr<platform::View>& view) override;
    void clearCache() override {}
    // Opens the (private or normal) starter page in the current tab unless a starter page is shown.
    void goHome();
    // Snapshots were purged: the current start view is shown again, so it asks for the list.
    void mostVisitItemsPurged();

    std::shared_ptr<platform::View> currentStartView() const;
    const std::shared_ptr<LMStartView>& startView() const { return _startView; }

    ~LMPluginStartView() override;

private:
    std::string _cachePath;
    std::shared_ptr<LMStartView> _startView;
    bool _observing = false;
};

}  // namespace browser
