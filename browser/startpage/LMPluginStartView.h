#pragma once
// The start page plug-in as far as the browser needs it: its cache folder, the start view shown over new
// tabs (held as the current one until detached), the most-visited items it last received from the host,
// and the way home.
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/LMPluginMostVisitItem.h"
#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace browser {

class LMPluginStartView : public LMPluginProtocol, public std::enable_shared_from_this<LMPluginStartView> {
public:
    static std::shared_ptr<LMPluginStartView> sharedInstance();
    static std::string name() { return "LMPluginStartView"; }
    static void setCachePath(const std::string& path);
    // Listens for the host's most-visited answers and changes, and for purged snapshots.
    static void onLoad();
    static void onUnload() {}
    // A new start view, held as the current one; it asks the host for the most-visited items.
    static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    // Forgets the current start view, whatever view is passed.
    void onDetachView(const std::shared_ptr<platform::View>& view) override;
    void clearCache() override {}
    // Opens the (private or normal) starter page in the current tab unless a blank page is shown.
    void goHome();

    const std::string& cachePath() const { return _cachePath; }
    const std::shared_ptr<platform::View>& currentStartView() const { return _startView; }
    const std::vector<LMPluginMostVisitItem>& mostVisitItems() const { return _mostVisitItems; }
    int mostVisitAnswers() const { return _mostVisitAnswers; }

    ~LMPluginStartView() override;

private:
    std::string _cachePath;
    std::shared_ptr<platform::View> _startView;
    std::vector<LMPluginMostVisitItem> _mostVisitItems;
    int _mostVisitAnswers = 0;
    bool _observing = false;
};

}  // namespace browser
