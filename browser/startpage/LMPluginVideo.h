#pragma once
// The video channel plug-in: its cache folder, the full-screen flag it applies through the host, the
// counted opening of a poster's link after the current tab, and a fresh movie page for every "movie" page.
#include <memory>
#include <string>

#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace browser {

class LMPluginVideo : public LMPluginProtocol {
public:
    static std::shared_ptr<LMPluginVideo> sharedInstance();
    static std::shared_ptr<LMPluginVideo> getInstance() { return sharedInstance(); }
    static std::string name() { return "LMPluginVideo"; }
    static void setCachePath(const std::string& path) { sharedInstance()->_cachePath = path; }
    // Applies the host's tab-bar-hidden state as the full-screen flag.
    static void onLoad();
    static void onUnload() {}
    // A new movie page with its own data provider, filling the root view; address and tab are not used.
    static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    void onDetachView(const std::shared_ptr<platform::View>&) override {}
    void clearCache() override {}
    const std::string& cachePath() const { return _cachePath; }
    const std::string& getCachePath() const { return _cachePath; }

    void setIsFullScreen(bool fullScreen);
    bool isFullScreen() const { return _isFullScreen; }
    // Counts the tap and opens the link in a new tab right after the current one.
    void openVideoItem(const std::string& address);

private:
    std::string _cachePath;
    bool _isFullScreen = false;
};

}  // namespace browser
