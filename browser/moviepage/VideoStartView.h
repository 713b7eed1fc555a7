#pragma once
// The built-in movie page: a title and search band, the featured channel's large posters, a strip of
// channel tabs and the selected tab's small posters, filled from its own provider. Taps on its posters
// and searches open in a new tab after the current one.
#include <memory>
#include <string>
#include <vector>

#include "browser/moviepage/TabBarView.h"
#include "browser/moviepage/VideoChannel.h"
#include "browser/moviepage/VideoSearchBar.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace browser {

class VideoDataProvider;
class VideoListView;
class VideoScrollView;

class VideoStartView : public platform::View,
                       public TabBarViewDelegate,
                       public VideoSearchBarDelegate,
                       public LMViewPluginProtocol {
public:
    static std::shared_ptr<VideoStartView> create(const platform::Rect& frame = {}) {
        return make<VideoStartView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    ~VideoStartView() override;
    void layoutSubviews() override;

    void updateVideoData(const std::string* code);
    void onOpenVideoTag(const platform::Notification& note);
    void tabBarViewDidSelectName(TabBarView& bar, const std::string& name) override;
    void doSearch(const std::string& text) override;
    // The search site's result page for a text, "kw" escaped as a query value.
    static std::string searchAddress(const std::string& text);

    const std::shared_ptr<VideoDataProvider>& dataProvider() const { return _dataProvider; }
    const std::shared_ptr<VideoSearchBar>& searchBar() const { return _searchBar; }
    const std::shared_ptr<VideoScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<TabBarView>& tabBar() const { return _tabBar; }
    const std::shared_ptr<VideoListView>& listView() const { return _listView; }
    const std::vector<VideoChannel>& channelArray() const { return _channelArray; }

private:
    std::shared_ptr<VideoDataProvider> _dataProvider;
    std::shared_ptr<VideoSearchBar> _searchBar;
    std::shared_ptr<VideoScrollView> _scrollView;
    std::shared_ptr<TabBarView> _tabBar;
    std::shared_ptr<VideoListView> _listView;
    std::vector<VideoChannel> _channelArray;
    std::vector<platform::NotificationCenter::Token> _observers;
};

}  // namespace browser
