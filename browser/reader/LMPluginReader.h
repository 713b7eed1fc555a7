#pragma once
// The reader plug-in, the reader's door into the browser: one reader controller per reader tab, kept until
// the tab's view is detached; the reader-wide cache folder (the article database, the thumbnail pictures
// and the layout files live in it), full-screen switch and channel-switcher list; the tab icon of a reader
// address. It is the delegate of every controller it makes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/ReaderController.h"
#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace platform {
class Image;
}

namespace browser {

class ChannelData;

class LMPluginReader : public LMPluginProtocol,
                       public RSSControllerDelegate,
                       public std::enable_shared_from_this<LMPluginReader> {
public:
    static std::shared_ptr<LMPluginReader> sharedInstance();
    static std::string name() { return "LMPluginReader"; }
    static std::string cachePath();
    static void setCachePath(const std::string& path);
    static void onLoad() {}
    static void onUnload() {}
    // Makes the tab's reader controller from the address's "channel", "title" and integer "type" (0 when
    // missing) and answers its view; a controller already held for the tab is replaced.
    static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);
    static std::shared_ptr<platform::View> readerStartView();
    // The reader address of a channel. Each value is escaped as a query value, so a title holding "&", "#",
    // "=" or "%" comes back whole and cannot change the channel or type the address names.
    static std::string channelAddress(const std::string& key, const std::string& title,
                                      const std::string& type);
    // YES: the browser's main view goes full screen; NO: its tab bar shows and its tool bar stays hidden.
    static void setFullScreen(bool fullScreen);
    static bool isFullScreen();

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    // Forgets the controller whose view this is.
    void onDetachView(const std::shared_ptr<platform::View>& view) override;
    // Empties the article database.
    void clearCache() override;
    // The thumbnail of the switcher's channel a "reader" address (scheme in any case) names; nullptr
    // otherwise.
    std::shared_ptr<platform::Image> iconForUrl(const platform::URL& url) const;
    bool hasReaderContentDisplayed() const { return !_readerDict.empty(); }
    // The my-microblog pseudo-channel "0", then the selected channels (those allowed in parents mode while
    // "parentsControlModeState" is on).
    std::vector<std::shared_ptr<ChannelData>> channelDatas() const;
    std::shared_ptr<ReaderController> controllerWithTabID(const std::string& tabID) const;
    std::optional<std::string> tabIDForController(const ReaderController& controller) const;
    bool hasVersionChecked() const { return _hasVersionChecked; }
    // Only ever goes from NO to YES.
    void setHasVersionChecked() { _hasVersionChecked = true; }
    // What controllers made from now on are given in place of the process's own parts (tests and tools).
    void setControllerOptions(ReaderController::Options options) { _controllerOptions = std::move(options); }

    void rssControllerWillExit(ReaderController& controller) override;
    void rssControllerWillEnterFullScreen(ReaderController&) override {}
    void rssControllerWillQuitFullScreen(ReaderController&) override {}
    void rssControllerDidTapLink(ReaderController&, const std::string&) override {}
    void rssControllerNeedDisplayFullScreenView(ReaderController&,
                                                const std::shared_ptr<platform::View>&) override {}
    void rssControllerNeedQuitFullScreenView(ReaderController&,
                                             const std::shared_ptr<platform::View>&) override {}
    void rssControllerSwitchChannelTo(ReaderController& controller, const platform::Value& channel) override;

private:
    std::map<std::string, std::shared_ptr<ReaderController>> _readerDict;  // by tab id
    bool _hasVersionChecked = false;
    ReaderController::Options _controllerOptions;
};

}  // namespace browser
