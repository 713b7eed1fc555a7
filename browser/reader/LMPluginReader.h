#pragma once
// The reader plug-in as far as the browser needs it: its class-level cache folder, which the plug-in host
// sets (the article database, the thumbnail pictures and the layout files live in it); the views of reader
// pages, held by tab until detached; the reader's start view; the article database's clearing and the
// icon of a subscribed channel.
#include <map>
#include <memory>
#include <string>

#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace platform {
class Image;
}

namespace browser {

class LMPluginReader : public LMPluginProtocol {
public:
    static std::shared_ptr<LMPluginReader> sharedInstance();
    static std::string name() { return "LMPluginReader"; }
    static std::string cachePath();
    static void setCachePath(const std::string& path);
    static void onLoad() {}
    static void onUnload() {}
    // The view of a reader page for the address's query "channel", "title" and "type", held under the tab.
    static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);
    static std::shared_ptr<platform::View> readerStartView();

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    // Drops the held reader page whose view this is.
    void onDetachView(const std::shared_ptr<platform::View>& view) override;
    // Empties the article database.
    void clearCache() override;
    // The thumbnail of the subscribed channel a "reader" address names; nullptr otherwise.
    std::shared_ptr<platform::Image> iconForUrl(const platform::URL& url) const;
    bool hasReaderContentDisplayed() const { return !_readerViews.empty(); }

    // The reader page's parameters, as its view was made with them.
    struct Page {
        std::string channel, title, tabID;
        int type = 0;
    };
    static const Page* pageOfView(const platform::View* view);

private:
    std::map<std::string, std::shared_ptr<platform::View>> _readerViews;  // by tab id
};

}  // namespace browser
