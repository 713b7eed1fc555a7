#include "browser/reader/LMPluginReader.h"

#include <cstdlib>
#include <mutex>

#include "browser/reader/RSSDatabase.h"
#include "browser/shell/categories/QueryParams.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/View.h"

namespace browser {
namespace {
std::mutex cacheMutex;
std::string& cacheFolder() {
    static std::string folder;
    return folder;
}

class LMReaderPageView : public platform::View, public LMViewPluginProtocol {
public:
    LMPluginReader::Page page;
};

class LMReaderStartView : public platform::View, public LMViewPluginProtocol {};
}  // namespace

std::shared_ptr<LMPluginReader> LMPluginReader::sharedInstance() { return platform::Singletons::get<LMPluginReader>(); }

std::string LMPluginReader::cachePath() {
    std::lock_guard lock(cacheMutex);
    return cacheFolder();
}

void LMPluginReader::setCachePath(const std::string& path) {
    std::lock_guard lock(cacheMutex);
    cacheFolder() = path;
}

std::shared_ptr<platform::View> LMPluginReader::view(const platform::URL& url, const std::string& tabID) {
    auto view = platform::View::make<LMReaderPageView>(platform::Rect(0, 0, 768, 900));
    auto query = QueryParams::paramsDictionary(url);
    view->page.channel = query["channel"];
    view->page.title = query["title"];
    view->page.type = std::atoi(query["type"].c_str());
    view->page.tabID = tabID;
    sharedInstance()->_readerViews[tabID] = view;
    return view;
}

std::shared_ptr<platform::View> LMPluginReader::readerStartView() {
    return platform::View::make<LMReaderStartView>(platform::Rect(0, 0, 768, 900));
}

const LMPluginReader::Page* LMPluginReader::pageOfView(const platform::View* view) {
    auto* page = dynamic_cast<const LMReaderPageView*>(view);
    return page ? &page->page : nullptr;
}

void LMPluginReader::onDetachView(const std::shared_ptr<platform::View>& view) {
    std::erase_if(_readerViews, [&](const auto& entry) { return entry.second == view; });
}

void LMPluginReader::clearCache() { RSSDatabase::sharedInstance()->cleanArticles(); }

std::shared_ptr<platform::Image> LMPluginReader::iconForUrl(const platform::URL& url) const {
    if (url.scheme() != "reader") return nullptr;
    auto catalogue = StartViewDataCache::sharedCacheManager()->channelList(kChannelTypeAll);
    if (!catalogue) return nullptr;
    std::string key = QueryParams::paramsDictionary(url)["channel"];
    for (const auto& channel : catalogue->allSelectedChannels())
        if (channel->key == key) return channel->thumbImage();
    return nullptr;
}

}  // namespace browser
