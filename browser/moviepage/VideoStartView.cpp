/*
 * Puts the movie page together from search band, featured posters, tab bar and a row of small
 * posters, and fills them from one VideoDataProvider. An update notification leads to
 * updateVideoData, which copies the provider's list and deals it out: the channel with id 0 goes
 * to the featured view, the others become tabs. Choosing a tab refills the small row from that
 * copy without a new request. Poster taps and searches both end in openVideoItem.
 */
#include "browser/moviepage/VideoStartView.h"

#include <cstdlib>

#include "browser/moviepage/VideoDataProvider.h"
#include "browser/moviepage/VideoItemView.h"
#include "browser/moviepage/VideoListView.h"
#include "browser/moviepage/VideoScrollView.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/startpage/LMPluginVideo.h"
#include "browser/startpage/VREngine.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"

namespace browser {

void VideoStartView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto self = std::static_pointer_cast<VideoStartView>(sharedView());
    // The notification handlers hold the page weakly. A strong pointer would let the centre keep
    // the page alive, and the destructor that removes the handlers would never run.
    std::weak_ptr<VideoStartView> weak = self;
    auto center = platform::NotificationCenter::defaultCenter();
    _dataProvider = VideoDataProvider::create();
    _observers.push_back(center->addObserver(kUpdateVideoDataNotification, nullptr,
                                             [weak](const platform::Notification& note) {
                                                 auto code = note.objectAs<std::string>();
                                                 if (auto page = weak.lock())
                                                     page->updateVideoData(code.get());
                                             }));
    _dataProvider->requestData();
    setBackgroundColor(platform::Color::colorWithWhite(1));
    double W = frame.width();
    _searchBar = VideoSearchBar::create(platform::Rect(0, 0, W, 50));
    _searchBar->setDelegate(std::static_pointer_cast<VideoSearchBarDelegate>(self));
    addSubview(_searchBar);
    _scrollView = VideoScrollView::create(platform::Rect(0, 50, W, 300));
    // The spinners turn until setVideoItem gives each poster its item.
    _scrollView->startRefresh();
    addSubview(_scrollView);
    _tabBar = TabBarView::create(platform::Rect(0, 370, W, 40));
    _tabBar->setDelegate(std::static_pointer_cast<TabBarViewDelegate>(self));
    addSubview(_tabBar);
    // Type 1 makes the row of small posters. The frames given here are provisional, since
    // layoutSubviews computes them again from the page's size.
    _listView = VideoListView::create(platform::Rect(0, 410, W, 170), 1);
    _listView->startRefresh();
    addSubview(_listView);
    _observers.push_back(
        center->addObserver(kOpenVideoLinkNotification, nullptr, [weak](const platform::Notification& note) {
            if (auto page = weak.lock()) page->onOpenVideoTag(note);
        }));
}

VideoStartView::~VideoStartView() {
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _observers) center->removeObserver(token);
}

void VideoStartView::layoutSubviews() {
    platform::View::layoutSubviews();
    double W = frame().width(), H = frame().height();
    bool land = W > H;
    _searchBar->setFrame(platform::Rect(0, 0, W, 50));
    if (_searchBar->isFirstResponder()) _searchBar->setNeedsLayout();
    // Everything below hangs on this height. In landscape the tab bar starts at 370 and the small
    // row at 436; in portrait they start at 620 and 686. The two heights also decide which form
    // VideoScrollView takes, since its limit is 550.
    _scrollView->setFrame(platform::Rect(0, 50, W, land ? 320 : 570));
    _tabBar->setFrame(platform::Rect(0, _scrollView->frame().maxY(), W, 40));
    _listView->setFrame(platform::Rect(0, _tabBar->frame().maxY() + 26, W, 170));
    _listView->setIsLand(land);
}

void VideoStartView::updateVideoData(const std::string* code) {
    // A failed request only adds a message, and only while the page is in a window. The method
    // then carries on, because the provider may still hold an earlier list.
    if (code && *code == "-1")
        if (auto window = this->window()) {
            std::string text = platform::Bundle::mainBundle()->localizedStringForKey("Can not reach network",
                                                                                     "Can not reach network");
            UIWindowMessage::showMessage(*window, text, 2);
        }
    const auto& data = _dataProvider->getData();
    // Without data the list becomes empty, so the tab bar is emptied too, while the poster rows
    // keep what they show.
    _channelArray = data ? *data : std::vector<VideoChannel>();
    std::vector<std::string> names;
    int count = static_cast<int>(_channelArray.size());
    int i = _tabBar->curTabbarItemIndex();
    // Tab indexes start at 0 but tab channels at id 1, as id 0 is the featured one, so tab i
    // stands for id i + 1. With 5 channels there are 4 tabs: index 3 gives id 4, while an index of
    // 4 or more falls back to id 1. This keeps the chosen tab across an update, provided the ids
    // run on without gaps in list order.
    int wanted = i < count - 1 ? i + 1 : 1;
    for (const auto& channel : _channelArray) {
        // atoi also yields 0 for text that does not start with a number, so such a channel is
        // treated as featured.
        int id = std::atoi(channel.channel_id.c_str());
        if (id == 0) {
            _searchBar->title()->setText(channel.channel_name);
            _scrollView->setVideoArray(channel.contentItems);
            continue;
        }
        names.push_back(channel.channel_name);
        if (id == wanted) {
            _tabBar->setSelTitle(channel.channel_name);
            _listView->setVideoArray(channel.contentItems);
        }
    }
    _tabBar->setTabBarItemArray(names);
    setNeedsLayout();
}

void VideoStartView::tabBarViewDidSelectName(TabBarView& bar, const std::string& name) {
    for (const auto& channel : _channelArray) {
        // Tabs are matched by name alone. The loop does not stop at the first match, so of two
        // channels with the same name the later one's items remain.
        if (channel.channel_name != name) continue;
        bar.setSelTitle(name);
        _listView->setVideoArray(channel.contentItems);
    }
}

void VideoStartView::onOpenVideoTag(const platform::Notification& note) {
    // Every movie page hears the notification; only the page holding the poster opens it.
    auto poster = note.objectAs<VideoItemView>();
    if (!poster || !poster->isDescendantOfView(this)) return;
    if (_searchBar->isFirstResponder()) _searchBar->searchBar()->resignFirstResponder();
    std::string link = note.userInfo["videoLink"].stringValue();
    LMPluginVideo::sharedInstance()->openVideoItem(link);
}

std::string VideoStartView::searchAddress(const std::string& text) {
    // The search domain comes from VREngine at each call, so a changed setting applies to the next
    // search.
    std::string domain = VideoServiceSettings::withScheme(VREngine::sharedInstance()->searchDomain());
    // Escaping keeps characters such as a space or & inside the kw value, where they would
    // otherwise break the address or start another parameter.
    return platform::stringWithFormat("%@/index.php?kw=%@", domain,
                                      platform::addPercentEscapesUnreserved(text));
}

void VideoStartView::doSearch(const std::string& text) {
    LMPluginVideo::sharedInstance()->openVideoItem(searchAddress(text));
}

}  // namespace browser
