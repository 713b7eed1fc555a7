/*
 * Turns reader addresses into controllers and views, and carries the controllers' requests back to
 * the browser host. `view` parses an address, makes a controller with the plug-in as delegate and
 * lists it under its tab id; `onDetachView` removes it again. Exit and channel-switch callbacks go
 * the other way, through LMPluginBridge. `channelAddress` writes the same query keys that `view`
 * and `iconForUrl` read, so the three must change together.
 */
#include "browser/reader/LMPluginReader.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "browser/reader/RSSDatabase.h"
#include "browser/reader/startpage/AggregatorReaderView.h"
#include "browser/shell/categories/QueryParams.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"

namespace browser {
namespace {
// Guards the folder string; hold it for every use of `cacheFolder()`. `cachePath` returns a copy,
// so no reference outlives the lock.
std::mutex cacheMutex;
std::string& cacheFolder() {
    // A function-local static is built on first use, so it is ready even for callers that run
    // during static initialization.
    static std::string folder;
    return folder;
}
}  // namespace

std::shared_ptr<LMPluginReader> LMPluginReader::sharedInstance() {
    return platform::Singletons::get<LMPluginReader>();
}

std::string LMPluginReader::cachePath() {
    std::lock_guard lock(cacheMutex);
    return cacheFolder();
}

void LMPluginReader::setCachePath(const std::string& path) {
    std::lock_guard lock(cacheMutex);
    cacheFolder() = path;
}

std::shared_ptr<platform::View> LMPluginReader::view(const platform::URL& url, const std::string& tabID) {
    auto plugin = sharedInstance();
    auto query = QueryParams::paramsDictionary(url);
    const std::string channel = query["channel"];
    const std::string title = query["title"];
    // A missing or non-numeric type gives 0.
    const int type = std::atoi(query["type"].c_str());
    auto controller =
        ReaderController::initWithChannel(channel, title, type, tabID, plugin->_controllerOptions);
    controller->setDelegate(plugin);
    // Replaces, and so ends, a controller the tab already had.
    plugin->_readerDict[tabID] = controller;
    return controller->view();
}

// Escaping keeps the separators unambiguous: the title "A&B" travels as "A%26B" and is not cut at
// the "&".
std::string LMPluginReader::channelAddress(const std::string& key, const std::string& title,
                                           const std::string& type) {
    return platform::stringWithFormat(
        "reader://index.html?channel=%@&title=%@&type=%@", platform::addPercentEscapesUnreserved(key),
        platform::addPercentEscapesUnreserved(title), platform::addPercentEscapesUnreserved(type));
}

std::shared_ptr<platform::View> LMPluginReader::readerStartView() {
    return platform::View::make<AggregatorReaderView>(platform::Rect());
}

void LMPluginReader::setFullScreen(bool fullScreen) {
    auto host = LMPluginBridge::sharedInstance();
    if (fullScreen) {
        host->mainviewSetFullScreen(true);
        return;
    }
    // Leaving full screen sets the two bars one by one instead of passing false to
    // `mainviewSetFullScreen`.
    host->mainviewSetTabbarHidden(false);
    host->mainviewSetToolbarHidden(true);
}

bool LMPluginReader::isFullScreen() { return LMPluginBridge::sharedInstance()->mainviewIsFullScreen(); }

void LMPluginReader::onDetachView(const std::shared_ptr<platform::View>& view) {
    for (auto it = _readerDict.begin(); it != _readerDict.end(); ++it)
        if (it->second->view() == view) {
            // Erase first: the controller's teardown must not find itself still listed.
            auto controller = std::move(it->second);
            _readerDict.erase(it);
            // Must return at once: the erase has invalidated the iterator the loop would advance.
            return;
        }
}

void LMPluginReader::clearCache() { RSSDatabase::sharedInstance()->cleanArticles(); }

// The pseudo-channel comes first and is there even when no collection is loaded. Its key "0" and
// type 2 are the pair `rssControllerSwitchChannelTo` tests for, so keep them in step.
std::vector<std::shared_ptr<ChannelData>> LMPluginReader::channelDatas() const {
    auto mine = std::make_shared<ChannelData>();
    mine->key = "0";
    mine->title = platform::Bundle::mainBundle()->localizedStringForKey("KLReader_MyWeiboTitle", "");
    mine->imageURL = "StartViewResources.bundle/Images/ChannelImages/WEIBO_0_Thumb.jpg";
    mine->type = 2;
    mine->desc = "";
    mine->setPinyin("");
    std::vector<std::shared_ptr<ChannelData>> list{mine};
    auto collection = StartViewDataCache::sharedCacheManager()->channelList(0);
    if (!collection) return list;
    // Read on each call, so a change of parents mode shows in the next list, and in the icons
    // looked up through it.
    if (platform::UserDefaults::standardUserDefaults()->boolForKey("parentsControlModeState")) {
        auto allowed = collection->parentsModeAllSelectedChannels();
        list.insert(list.end(), allowed.begin(), allowed.end());
    } else {
        const auto& selected = collection->allSelectedChannels();
        list.insert(list.end(), selected.begin(), selected.end());
    }
    return list;
}

// A matching channel without a thumbnail does not end the search; a later one with the same key
// may still supply the image. Channels with an empty key are passed over, so an address with an
// empty channel gets no icon.
std::shared_ptr<platform::Image> LMPluginReader::iconForUrl(const platform::URL& url) const {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "reader") return nullptr;
    auto query = QueryParams::paramsDictionary(url);
    auto key = query.find("channel");
    if (key == query.end()) return nullptr;
    for (const auto& channel : channelDatas())
        if (!channel->key.empty() && channel->key == key->second)
            if (auto image = channel->thumbImage()) return image;
    return nullptr;
}

std::shared_ptr<ReaderController> LMPluginReader::controllerWithTabID(const std::string& tabID) const {
    auto it = _readerDict.find(tabID);
    return it == _readerDict.end() ? nullptr : it->second;
}

// Searches by object identity, since the map is keyed by tab; nullopt when the controller is not
// listed, for example after its tab was given another one.
std::optional<std::string> LMPluginReader::tabIDForController(const ReaderController& controller) const {
    for (const auto& [tabID, held] : _readerDict)
        if (held.get() == &controller) return tabID;
    return std::nullopt;
}

void LMPluginReader::rssControllerWillExit(ReaderController& controller) {
    // Detached first, so the controller has no delegate to call while the host goes back. It stays
    // listed until its view is detached or its tab gets a new controller.
    controller.setDelegate({});
    if (auto tabID = tabIDForController(controller)) LMPluginBridge::sharedInstance()->back(*tabID);
}

void LMPluginReader::rssControllerSwitchChannelTo(ReaderController&, const platform::Value& channel) {
    const platform::Value& key = channel["channel"];
    const platform::Value& title = channel["title"];
    const platform::Value& type = channel["type"];
    // Formats each value as text, so a type held as a number can go into the address too.
    auto text = [](const platform::Value& value) { return platform::stringWithFormat("%@", value); };
    auto url = platform::URL::URLWithString(channelAddress(text(key), text(title), text(type)));
    if (!url) return;
    auto host = LMPluginBridge::sharedInstance();
    // For my-microblog, a tab the host already has for this address is brought forward; other
    // channels, or no such tab, open in the current tab.
    if (type.intValue() == 2 && key.stringValue() == "0") {
        if (auto tab = host->tabWithUrl(*url)) {
            host->showTab(*tab);
            return;
        }
    }
    host->openUrlInCurrentTab(*url, true);
}

}  // namespace browser
