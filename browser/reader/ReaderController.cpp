/*
 * Runs the reader for one channel: it asks the article cache for a page, turns the answer into
 * articles with a thumbnail text and picture, cuts the batch into page groups and shows them in a
 * paging container. Record lists are prepared on two worker threads, microblog posts on the spot,
 * and both end in rssControllerFinishedPreprocessArticles. isPreload_ holds back further pages
 * while one is loading, _batchNumber makes batches overtaken by a refresh recognisable, and
 * refreshWatingMessage tells a refresh's answer from that of a further page.
 */
#include "browser/reader/ReaderController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/DataProvider.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/ReaderWeiboDataProvider.h"
#include "browser/reader/Template.h"
#include "browser/reader/WeiboTemplateGenerator.h"
#include "browser/reader/detail/RSSPageView.h"
#include "browser/reader/views/RSSImageStoryNavigationImageView.h"
#include "browser/reader/views/RSSPageControl.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/RSSThumbnailTitleView.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "browser/shell/utilities/InternetConnection.h"
#include "browser/shell/utilities/LoadingIndicator.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/shell/utilities/UpdateMessageCount.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Digest.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

namespace browser {
namespace {
// Counted from set-up. The first page shown, or a failed load, stops the timer; otherwise the
// reader reports the network as unreachable and leaves.
constexpr double kGiveUpSeconds = 60.0;
constexpr int kPageSize = 20;
constexpr const char* kWhiteSpace = " \t\r\n\v\f";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

// " \n a b \t" gives "a b": blanks inside the text stay. A text of blanks alone gives an empty
// string.
std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// The search resumes at the place of the erased match because the rest of the text has moved up to
// it. The piece to remove must not be empty, since an empty one is found at the same place again
// and the loop would not end.
std::string removedAll(std::string text, const std::string& what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// The scheme is lowered before comparing, so "HTTP" counts as well. An address that does not parse
// is treated as not being a web address. The unsigned char parameter matters because tolower is
// undefined for negative values.
bool isWebAddress(const std::string& url) {
    auto parsed = platform::URL::URLWithString(url);
    if (!parsed) return false;
    std::string scheme = parsed->scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

// A response that is not an HTTP one has no status code and counts as 200, so defaultFetch judges
// it by its data alone.
int statusOf(const platform::URLResponse& response) {
    auto* http = dynamic_cast<const platform::HTTPURLResponse*>(&response);
    return http ? http->statusCode() : 200;
}

// "12ab" gives 12 and a text without leading digits gives 0. The tests on _userId rely on this: a
// key that is not a positive number counts as no particular user.
std::int64_t integerOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The rows of the my-microblog function menu.
class FunctionMenuTable : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    explicit FunctionMenuTable(std::weak_ptr<ReaderController> controller)
        : _controller(std::move(controller)) {}
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override {
        auto controller = _controller.lock();
        return controller ? static_cast<long>(controller->currentFuctionMenu().size()) : 0;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath& path) override {
        auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle, "menu");
        auto controller = _controller.lock();
        if (!controller) return cell;
        const auto& keys = controller->currentFuctionMenu();
        const auto row = static_cast<std::size_t>(path.row);
        // The menu is read afresh from the controller for each cell, so the row is checked against
        // its present size; a row beyond it gets a blank cell.
        if (row < keys.size()) {
            cell->textLabel()->setText(keys[row] == "100" ? "返回微博" : "我的收藏");
            cell->textLabel()->setFont(platform::Font::systemFontOfSize(20));
        }
        return cell;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 44;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& path) override {
        if (auto controller = _controller.lock())
            controller->selectFuctionMenuRow(static_cast<int>(path.row));
    }

private:
    // Weak because the controller keeps these rows in _menuRows; a strong reference back would
    // keep both alive for good.
    std::weak_ptr<ReaderController> _controller;
};
}  // namespace

// ---------------------------------------------------------------- items

std::shared_ptr<IndexedArticle> IndexedArticle::initWithArticle(const Article& article) {
    auto item = std::make_shared<IndexedArticle>();
    // Only the Article part of the new item is assigned here, so its own index path is left for
    // appendModels to set. The thumbnail fields are then set explicitly, and the picture is shared
    // with the source article, not duplicated.
    static_cast<Article&>(*item) = *Article::initWithArticle(article);
    item->thumbnailImage = article.thumbnailImage;
    item->thumbnailText = article.thumbnailText;
    return item;
}

// ---------------------------------------------------------------- preparation

std::optional<platform::Data> ReaderArticlePreparation::defaultFetch(const std::string& url) {
    platform::Error error;
    std::shared_ptr<const platform::URLResponse> response;
    // Blocks the calling thread until the answer is in, which is why preparation calls it from its
    // worker threads. Missing data, a missing response or a status from 400 up all give no value,
    // and the picture then keeps its web address.
    auto data = platform::URLConnection::sendSynchronousRequest(platform::URLRequest::requestWithURL(url),
                                                                &response, &error);
    if (!data || !response || statusOf(*response) >= 400) return std::nullopt;
    return data;
}

std::string ReaderArticlePreparation::summary(const std::string& body) {
    // Markers and line breaks go first so that they do not use up the 500 UTF-16 units, and
    // trimming comes last so that a blank left at the cut goes too. Line breaks are removed
    // without a space in their place: "a\nb" becomes "ab".
    std::string text = removedAll(removedAll(body, "<img>"), "\n");
    if (platform::utf16Length(text) > 500) text = platform::utf16SubstringTo(text, 500);
    return trimmedText(text);
}

void ReaderArticlePreparation::filloutThumbnailInfo(Article& article, int type) {
    article.thumbnailText = summary(article.body.value_or(""));
    if (type == 3) article.layout.portraitLayout.style = 1;
    if (type == 1) article.layout.portraitLayout.style = 0;
    if (type == 2) article.articleType = 1;
    // The text and the style are already set at this point, so an article without pictures, or
    // with none large enough, still gets its thumbnail text and just has no new thumbnail picture.
    if (!article.images) return;
    std::shared_ptr<ArticleImage> candidate;
    // Takes the first picture with both sides over 100, in list order and not by size. One of 100
    // x 400 is passed over.
    for (const auto& image : *article.images)
        if (image && image->size().width > 100 && image->size().height > 100) {
            candidate = image;
            break;
        }
    if (!candidate) return;
    ArticleImageSize size = candidate->size();
    if (size.width > 500 || size.height > 500) {
        // The side that is furthest over 500 sets one factor for both, which keeps the
        // proportions. 1000 x 600 gives a factor of 2 and so 500 x 300; fractions are cut off.
        const double f = std::max(size.width / 500.0, size.height / 500.0);
        size = {static_cast<float>(std::trunc(size.width / f)),
                static_cast<float>(std::trunc(size.height / f))};
    }
    std::string url = candidate->imgUrl();
    const auto slash = url.rfind('/');
    // The segment goes in front of the last slash, so "a/b.jpg" becomes "a/dr/500_500_70/b.jpg".
    // An address without a slash, or one for another type, stays as it was.
    if (slash != std::string::npos && (type == 1 || type == 3)) url.insert(slash, "/dr/500_500_70");
    // A new picture object is made, so when prepare later points the thumbnail at a cache file,
    // the entry in article.images keeps its own address and size.
    article.thumbnailImage = ArticleImage::create(url, size);
}

std::vector<std::shared_ptr<Article>> ReaderArticlePreparation::prepare(const RSSArticleList& records,
                                                                        int type,
                                                                        const std::string& thumbnailFolder,
                                                                        const Fetcher& fetch) {
    auto files = platform::FileManager::defaultManager();
    if (!files->fileExistsAtPath(thumbnailFolder)) files->createDirectoryAtPath(thumbnailFolder, false);
    std::vector<std::shared_ptr<Article>> items;
    for (const auto& record : records) {
        auto item = Article::initWithRSSArticle(*record);
        // Trimmed before the thumbnail text is taken from it, so leading blanks do not count
        // towards the 500 units kept there. A missing body becomes an empty one.
        item->body = trimmedText(item->body.value_or(""));
        filloutThumbnailInfo(*item, type);
        items.push_back(item);
    }
    auto cache = HIURLCache::sharedHIURLCache();
    bool stored = false;
    std::vector<std::pair<std::shared_ptr<ArticleImage>, std::string>> waiting;
    // Second pass, over the finished articles: a picture already in the disk cache is pointed at
    // its file at once, another is fetched, stored and remembered in waiting. A failed fetch skips
    // only that picture; its article stays in the result.
    for (const auto& item : items) {
        const auto& picture = item->thumbnailImage;
        if (!picture) continue;
        const std::string url = picture->imgUrl();
        // Only web pictures are fetched: an address of another scheme stays as it is.
        if (!isWebAddress(url)) continue;
        const std::string path = cache->getCachePathWithURL(url);
        cache->createDiskCachePath();
        if (files->fileExistsAtPath(path)) {
            picture->setImgUrl(path);
            continue;
        }
        auto data = fetch ? fetch(url) : defaultFetch(url);
        if (!data) continue;
        cache->storeData(*data, url);
        stored = true;
        waiting.emplace_back(picture, url);
    }
    // A picture names its cache file only once the cache has written it; refused data keeps its address.
    if (stored) cache->waitUntilIdle();
    // File existence is checked again for each picture, since storing is a request to the cache
    // and not proof that a file was written.
    for (const auto& [picture, url] : waiting) {
        const std::string path = cache->getCachePathWithURL(url);
        if (files->fileExistsAtPath(path)) picture->setImgUrl(path);
    }
    return items;
}

// ---------------------------------------------------------------- set-up and teardown

ReaderController::ReaderController(std::string channel, std::string title, int type, std::string webID,
                                   Options options)
    : _channel(std::move(channel)),
      _title(std::move(title)),
      _type(type),
      _userId(_channel),
      _webID(std::move(webID)),
      _options(std::move(options)) {}

std::shared_ptr<ReaderController> ReaderController::initWithChannel(const std::string& channel,
                                                                    const std::string& title, int type,
                                                                    const std::string& webID,
                                                                    Options options) {
    auto controller = std::make_shared<ReaderController>(channel, title, type, webID, std::move(options));
    // Set-up is a separate step because weak_from_this gives an empty pointer until a shared_ptr
    // owns the controller, and nearly everything in setUp hands out such a pointer.
    controller->setUp();
    return controller;
}

void ReaderController::setUp() {
    // The controller receives its own prepared batches by default. The reference is weak, so this
    // does not keep the controller alive.
    _preprocessDelegate = weak_from_this();
    loadResources();
    // Both microblog types read the user's own timeline for key "0" and one user's posts otherwise.
    if (_type == 2 || _type == 4) weiboRequestType_ = _channel == "0" ? 100 : 104;
    // Equal at the start, so the first refresh does not take the request kind for a changed one
    // and leaves the title and menu alone.
    lastWeiboRequestType_ = weiboRequestType_;
    _view = ReaderControllerView::create();
    _view->setDelegate(weak_from_this());
    isOnWeiboLogoinUser_ = false;
    std::weak_ptr<ReaderController> weak = weak_from_this();
    _panGestureRecognizer =
        platform::PanGestureRecognizer::create([weak](platform::GestureRecognizer& recognizer) {
            if (auto self = weak.lock()) self->onGesture(recognizer);
        });
    _panGestureRecognizer->setMinimumNumberOfTouches(1);
    _panGestureRecognizer->setMaximumNumberOfTouches(1);
    _panGestureRecognizer->setDelegate(weak_from_this());
    _view->addGestureRecognizer(_panGestureRecognizer);
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();

    // Each observer below is registered with this controller as its owner, the last argument. The
    // destructor relies on that to remove them in a single call, so an observer added without it
    // would stay behind.
    auto center = platform::NotificationCenter::defaultCenter();
    auto relayout = [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->_view->setNeedsLayout();
    };
    center->addObserver(platform::DeviceOrientationDidChangeNotification, nullptr, relayout, this);
    center->addObserver(
        "UIApplicationWillChangeStatusBarOrientationNotification", nullptr,
        [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) {
                self->onStatusBarOrientationWillChange();
                self->_view->setNeedsLayout();
            }
            (void)n;
        },
        this);
    center->addObserver("UIApplicationDidChangeStatusBarFrameNotification", nullptr, relayout, this);
    center->addObserver(
        platform::ApplicationWillEnterForegroundNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) {
                self->enterForegroundNotifaction();
                self->_view->setNeedsLayout();
            }
        },
        this);
    center->addObserver(
        "KSPanGestureEnableSetterNotification", nullptr,
        [weak](const platform::Notification& n) {
            if (auto self = weak.lock())
                if (const auto* value = n.userInfo.find("kPanGestureEnableValue"))
                    self->_panGestureRecognizer->setEnabled(value->boolValue());
        },
        this);
    center->addObserver(
        "rss_switch_channel", nullptr,
        [weak](const platform::Notification& n) {
            auto self = weak.lock();
            // Before the first page there is no title bar, so the notification cannot be meant for
            // this controller.
            if (!self || !self->_rssThumbnailContainerView) return;
            // Only the controller whose title bar holds the tapped tile switches.
            auto popover = self->_rssThumbnailContainerView->titleView()->popoverController();
            auto tile = n.objectAs<platform::View>();
            if (!popover || !tile || !popover->contentViewController()) return;
            if (!tile->isDescendantOfView(popover->contentViewController()->view().get())) return;
            auto channel = n.userObjectAs<ChannelData>("key_rss_switch_channel");
            if (!channel) return;
            if (auto delegate = self->_delegate.lock())
                delegate->rssControllerSwitchChannelTo(*self, channel->getChannelInfo());
        },
        this);
    for (const char* name : {RSS_onClick_detailView_backDetailView, KSReturnThumbnailViewNotification})
        center->addObserver(
            name, nullptr,
            [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->onReturnToThumbnailView(n);
            },
            this);
    // The observer for a changed sign-in is not registered here but with the first answer from the
    // cache, good or bad; this flag keeps it to one registration.
    isRegisterNotifaction_ = false;
    _userId = _channel;
    // Must come before checkAndUpdate, because it creates the cache that the first request goes to
    // and sets the layout file path that grouping reads.
    dataManagerInit();
    articleCount_ = 0;
    isPreload_ = false;
    _view->showLoadingIndicator(1);
    checkAndUpdate(nullptr);
    _initiativeCancelLoadingTimer =
        platform::Timer::scheduledTimer(kGiveUpSeconds, false, [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->cancelLoadingTimerMethod();
        });
    initUpdateProvider();
}

ReaderController::~ReaderController() {
    // The workers share this flag and read it when their half is ready. Clearing it first keeps a
    // worker that finishes later from queuing work on the main thread and waiting there for a
    // controller that is gone.
    _alive->store(false);
    teardownSharing();
    _delegate.reset();
    _preprocessDelegate.reset();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    platform::Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
    if (_view && _panGestureRecognizer) _view->removeGestureRecognizer(_panGestureRecognizer.get());
    if (_popoverController) _popoverController->dismissPopoverAnimated(false);
    _rssThumbnailContainerView.reset();
    // Delegate and data source are cleared before the reference is dropped, since the view may
    // live on if something else still holds it.
    if (_readerDetailContainerView) {
        _readerDetailContainerView->setDelegate({});
        _readerDetailContainerView->setDataSource({});
        _readerDetailContainerView.reset();
    }
    stopLoadingTimer();
    // Nothing that calls back may outlive the controller with it as delegate.
    if (_getter) {
        _getter->stop();
        _getter->setDelegate({});
    }
    if (_dataCache) {
        _dataCache->setDelegate({});
        _dataCache->cancelRequest();
    }
    if (_view) _view->setDelegate({});
}

void ReaderController::loadResources() {
    // A missing image falls back to plain white, so the dictionary still receives a colour under
    // that key.
    auto pattern = [](const std::string& name) {
        auto image = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/" + name);
        return std::make_shared<platform::Color>(image ? platform::Color::patternImage(image)
                                                       : platform::Color::whiteColor());
    };
    auto grey = [](double g) { return std::make_shared<platform::Color>(g, g, g); };
    GlobalDictionary::setObject(std::make_shared<platform::Color>(0.921875, 0.921875, 0.9375),
                                "GlobalDictionaryKeyRSSReaderTabBackGroundColor");
    GlobalDictionary::setObject(pattern("rssmain_bg.png"),
                                "GlobalDictionaryKeyRSSReaderBackGroundPatternColor");
    GlobalDictionary::setObject(pattern("rssmain_bg.png"), "GlobalDictionaryKeyRSSReaderTitlePatternColor");
    // Registers ten separator images, one for each number and direction: 2 and "H" load
    // line_2_h.png and store it under the key ending in "ImageLine2H".
    for (int n = 1; n <= 5; ++n)
        for (const char* direction : {"V", "H"}) {
            const std::string suffix = direction[0] == 'V' ? "v" : "h";
            GlobalDictionary::setObject(
                platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Lines/line_" +
                                            std::to_string(n) + "_" + suffix + ".png"),
                "GlobalDictionaryKeyRSSReaderImageLine" + std::to_string(n) + direction);
        }
    GlobalDictionary::setObject(grey(0.0390625), "GlobalDictionaryKeyRSSReaderCellTextFontColor");
    GlobalDictionary::setObject(grey(0.46484375), "GlobalDictionaryKeyRSSReaderCellDateFontColor");
    GlobalDictionary::setObject(grey(0.11328125), "GlobalDictionaryKeyRSSReaderCellTitleFontColor");
    for (const char* key : {"GlobalDictionaryKeyRSSReaderCellTextFontColorRead",
                            "GlobalDictionaryKeyRSSReaderCellDateFontColorRead",
                            "GlobalDictionaryKeyRSSReaderCellTitleFontColorRead"})
        GlobalDictionary::setObject(grey(0.3515625), key);
}

void ReaderController::dataManagerInit() {
    // A generator given in the options is kept, which lets the caller make the group sizes
    // repeatable; without one, random() is seeded from the clock.
    if (!_options.random) {
        // The process generator, seeded at every set-up.
        srandom(static_cast<unsigned>(std::time(nullptr)));
        _options.random = [] { return random(); };
    }
    _rssArticles.reserve(1024);
    _ArticleGroups.reserve(64);
    _layoutFilePath = channelLayoutFilePath();
    // Microblog channels read their timelines through the microblog client unless a source is given.
    auto weiboSource = _options.weiboSource;
    if (!weiboSource && (_type == 2 || _type == 4)) weiboSource = ReaderWeiboDataProvider::create();
    _dataCache = ArticleDataCache::create(weiboSource);
    _dataCache->setDelegate(weak_from_this());
    // Told once, before the first request that setUp sends, whose timeline this cache serves.
    if (_type == 2 || _type == 4) _dataCache->runWithUid(_userId);
}

std::string ReaderController::channelLayoutFilePath() const {
    const std::string folder = LMPluginReader::cachePath() + "/layouts";
    auto files = platform::FileManager::defaultManager();
    if (!files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, false);
    // Named by a digest of the key, so no key can name a file outside the folder.
    return folder + "/" + platform::Digest::hex(platform::DigestAlgorithm::MD5, _channel);
}

// Drops the saved grouping. updateArticleMessage calls this for the microblog types before it asks
// again, so the answer is not matched against groups saved for the old list.
void ReaderController::cleanupLayout() {
    auto files = platform::FileManager::defaultManager();
    if (files->fileExistsAtPath(_layoutFilePath)) files->removeItemAtPath(_layoutFilePath);
}

void ReaderController::initUpdateProvider() {
    // In other cases _getter stays null, and startWatchUpdate and getterStart return at once, so
    // no watch for new posts runs.
    if (SysUtils::isIPAD1() || (_type == 2 && integerOf(_userId) >= 1)) {
        _getter = _options.getter ? _options.getter : WeiboNewMessageGetter::create();
        _getter->setDelegate(weak_from_this());
    }
    // Arms startUpdate, which starts the watch once after the next finished batch and then clears
    // the flag.
    isFirst_ = true;
}

// ---------------------------------------------------------------- messages and leaving

void ReaderController::showMessageAndExit(const std::string& text, double seconds,
                                          std::optional<double> exitDelay) {
    // The view may not be in a window yet, for example when the first load fails early; the key
    // window then carries the message. With neither, no message appears but the exit is still
    // scheduled.
    auto window = _view->window();
    if (!window) window = platform::Application::sharedApplication()->keyWindow();
    if (window) UIWindowMessage::showMessage(*window, text, seconds);
    // Without a delay the message is only shown and the reader stays open, as after a failed
    // refresh.
    if (!exitDelay) return;
    std::weak_ptr<ReaderController> weak = weak_from_this();
    // The controller may be released during the delay; the weak reference then makes the exit a
    // no-op.
    platform::RunLoop::main().postAfter(*exitDelay, [weak] {
        if (auto self = weak.lock()) self->exitReader();
    });
}

void ReaderController::exitReader() {
    if (auto delegate = _delegate.lock()) delegate->rssControllerWillExit(*this);
}

// May be called repeatedly: once the timer is gone, further calls do nothing.
void ReaderController::stopLoadingTimer() {
    if (_initiativeCancelLoadingTimer) _initiativeCancelLoadingTimer->invalidate();
    _initiativeCancelLoadingTimer.reset();
}

void ReaderController::cancelLoadingTimerMethod() {
    // The timer does not repeat and has just fired, so it is only let go here and not invalidated.
    _initiativeCancelLoadingTimer.reset();
    showMessageAndExit(localized("Can not reach network"), 2.0, 2.0);
}

// ---------------------------------------------------------------- groups

float ReaderController::drawRandom() {
    // random() yields 0 to 2147483647, so the quotient lies between 0 and 1, both ends included.
    // labs keeps a negative draw from an injected generator from giving a negative result.
    const long draw = std::labs(_options.random());
    return static_cast<float>(static_cast<double>(draw) / 2147483647.0);
}

void ReaderController::appendModels(const std::vector<std::shared_ptr<IndexedArticle>>& articles) {
    const int before = static_cast<int>(_rssArticles.size());
    for (std::size_t i = 0; i < articles.size(); ++i) {
        // The second index is the place in _rssArticles, continued from what is already there:
        // with 20 articles held, the third new one gets 22. nextArticle and prevArticle step from
        // this number, so articles may only be added at the end or the whole list cleared.
        articles[i]->indexPath = {0, before + static_cast<int>(i)};
        _rssArticles.push_back(articles[i]);
    }
}

// First tries to group the batch by the layout saved on disk; failing that, it draws group sizes
// and saves the result. Either way the groups go into _ArticleGroups and the same article objects,
// in the same order, into _rssArticles.
void ReaderController::appendGroups(const std::vector<std::shared_ptr<Article>>& batch) {
    std::vector<std::shared_ptr<IndexedArticle>> fresh;
    std::vector<std::shared_ptr<Article>> freshItems;
    for (const auto& article : batch) {
        // Both lists hold the same objects, once as IndexedArticle for the flat list and once as
        // Article for the groups, so an index path set through one is seen through the other.
        fresh.push_back(IndexedArticle::initWithArticle(*article));
        freshItems.push_back(fresh.back());
    }
    std::vector<std::shared_ptr<Article>> all(_rssArticles.begin(), _rssArticles.end());
    all.insert(all.end(), freshItems.begin(), freshItems.end());
    auto layouts = Template::sharedInstance();
    const int before = static_cast<int>(_ArticleGroups.size());
    // The saved layout is checked against the held and the new articles together, but only the new
    // ones are grouped by it. Nothing has been added yet if either step fails, so the drawing
    // below starts from an unchanged state.
    if (layouts->tryToAssignGroupLayout(all, _layoutFilePath)) {
        if (auto groups = layouts->assignGroupLayout(freshItems, _layoutFilePath, before)) {
            for (std::size_t i = 0; i < groups->size(); ++i) {
                auto& group = (*groups)[i];
                group->title = _title;
                TemplateGeneratorManger::templateGeneratorlayout(*group);
                // Numbering goes on from the groups already there, so a group's first index equals
                // its place in _ArticleGroups; nextGroup, prevGroup and loadMore depend on that.
                group->indexPath = {before + static_cast<int>(i), 0};
            }
            _ArticleGroups.insert(_ArticleGroups.end(), groups->begin(), groups->end());
            appendModels(fresh);
            return;
        }
    }
    std::size_t g = 0;
    for (;;) {
        const std::size_t r = fresh.size() - g;
        std::size_t s = 0;
        // Six is cut into two groups of three, because a group of four or five would leave two or
        // one over.
        if (r == 6) {
            s = 3;
        } else if (r == 7) {
            // Seven becomes 4 + 3 or 3 + 4, with a draw above one half putting the larger group
            // first.
            s = drawRandom() > 0.5f ? 4 : 3;
        } else if (r >= 3 && r <= 5) {
            s = r;
        } else if (r >= 8) {
            // x from 0 to 1 gives 2.9 to about 5.1, which rounds to 3, 4 or 5. With at least eight
            // items left, even a group of five leaves three, so the remainder cannot drop to one
            // or two.
            const float x = drawRandom();
            s = static_cast<std::size_t>(std::lroundf(x * 2.1999998f + 2.9f));
        } else if (r == 1 || r == 2) {
            // Larger batches never leave one or two items over, so this is a whole batch of one or two:
            // they form a group of their own rather than being dropped and fetched again and again.
            s = r;
        } else {
            break;
        }
        std::vector<std::shared_ptr<Article>> members(freshItems.begin() + static_cast<long>(g),
                                                      freshItems.begin() + static_cast<long>(g + s));
        // The index is the list's size before the push, which is the place the group is about to
        // take.
        auto group =
            ArticleGroup::initWithArticles(members, _title, {static_cast<int>(_ArticleGroups.size()), 0});
        TemplateGeneratorManger::templateGeneratorlayout(*group);
        _ArticleGroups.push_back(group);
        appendModels({fresh.begin() + static_cast<long>(g), fresh.begin() + static_cast<long>(g + s)});
        g += s;
    }
    // Saves all groups, not just the new ones, to the file the two calls at the top read. The
    // early return above skips this, since its groups came from that file.
    layouts->serialize(_ArticleGroups, _layoutFilePath);
}

std::shared_ptr<ArticleGroup> ReaderController::findGroupForArticle(const Article& article) const {
    for (const auto& group : _ArticleGroups)
        if (group->hasArticle(article)) return group;
    return nullptr;
}

// A group without an index path gives -1, which the callers below must turn into no neighbour and
// not into a list position.
int ReaderController::indexOfGroup(const ArticleGroup& group) {
    return group.indexPath.empty() ? -1 : group.indexPath[0];
}

// Orders by place in the list: 1 when a comes after b, -1 when before, 0 when equal. A group
// without an index path counts as -1 and so comes before placed ones.
int ReaderController::compare(const ArticleGroup& a, const ArticleGroup& b) {
    const int sa = indexOfGroup(a), sb = indexOfGroup(b);
    if (sb < sa) return 1;
    if (sa < sb) return -1;
    return 0;
}

std::shared_ptr<ArticleGroup> ReaderController::nextGroup(const ArticleGroup& group) const {
    const int i = indexOfGroup(group) + 1;
    // The lower bound is 1 and not 0 because a group without an index path gives -1 + 1 = 0, which
    // would otherwise pass for the first group.
    return i >= 1 && i < static_cast<int>(_ArticleGroups.size()) ? _ArticleGroups[i] : nullptr;
}

std::shared_ptr<ArticleGroup> ReaderController::prevGroup(const ArticleGroup& group) const {
    const int i = indexOfGroup(group) - 1;
    return i >= 0 && i < static_cast<int>(_ArticleGroups.size()) ? _ArticleGroups[i] : nullptr;
}

std::shared_ptr<IndexedArticle> ReaderController::nextArticle(const Article& article) const {
    long i = -1;
    // An indexed article knows its row, so the step is direct. Any other article is searched for
    // by equality, and the first match counts; if there is none, there is no next article.
    if (auto* indexed = dynamic_cast<const IndexedArticle*>(&article)) {
        i = indexed->row() + 1;
    } else {
        for (std::size_t k = 0; k < _rssArticles.size(); ++k)
            if (_rssArticles[k]->isEqualToArticle(article)) {
                i = static_cast<long>(k) + 1;
                break;
            }
        if (i < 0) return nullptr;
    }
    return i >= 0 && i < static_cast<long>(_rssArticles.size()) ? _rssArticles[i] : nullptr;
}

// Mirrors nextArticle. Both an article that is not found and the predecessor of the first one end
// as -1, and the range check turns that into null.
std::shared_ptr<IndexedArticle> ReaderController::prevArticle(const Article& article) const {
    long i = -1;
    if (auto* indexed = dynamic_cast<const IndexedArticle*>(&article)) {
        i = indexed->row() - 1;
    } else {
        for (std::size_t k = 0; k < _rssArticles.size(); ++k)
            if (_rssArticles[k]->isEqualToArticle(article)) {
                i = static_cast<long>(k) - 1;
                break;
            }
    }
    return i >= 0 && i < static_cast<long>(_rssArticles.size()) ? _rssArticles[i] : nullptr;
}

std::shared_ptr<ArticleGroup> ReaderController::firstGroup() const {
    return _ArticleGroups.empty() ? nullptr : _ArticleGroups.front();
}
std::shared_ptr<ArticleGroup> ReaderController::lastGroup() const {
    return _ArticleGroups.empty() ? nullptr : _ArticleGroups.back();
}
std::shared_ptr<IndexedArticle> ReaderController::firstArticle() const {
    return _rssArticles.empty() ? nullptr : _rssArticles.front();
}
std::shared_ptr<IndexedArticle> ReaderController::lastArticle() const {
    return _rssArticles.empty() ? nullptr : _rssArticles.back();
}

void ReaderController::loadMore(const std::shared_ptr<ArticleGroup>& group) {
    if (!group) return;
    // Asks for more while at most five groups follow the shown one. With ten groups, index 4 gives
    // 10 - 4 = 6 and loads, index 3 gives 7 and does not.
    if (static_cast<int>(_ArticleGroups.size()) - indexOfGroup(*group) <= 6) checkAndUpdate(lastArticle());
}

// ---------------------------------------------------------------- loading

bool ReaderController::checkAndUpdate(const std::shared_ptr<Article>& last) {
    if (isPreload_) return false;
    isPreload_ = true;
    if (_type == 1 || _type == 3) {
        // No request went out, so no answer will come to release the flag; it is released here.
        if (!checkAndUpdateRSS(last)) {
            isPreload_ = false;
            return false;
        }
        return true;
    }
    if (_type == 2 || _type == 4) return checkAndUpdateWeibo();
    return false;
}

bool ReaderController::checkAndUpdateRSS(const std::shared_ptr<Article>& last) {
    std::int64_t maxId = 0;
    if (last) {
        // The bound is one below the last article's id, so 501 asks with 500. It must not be
        // passed on as 0, because 0 is also what a request without a last article sends.
        maxId = last->contentid - 1;
        // Nothing older than the first article exists.
        if (maxId == 0) return false;
    }
    _dataCache->getRssArticles(_channel, kPageSize, 0, maxId, _type);
    return true;
}

bool ReaderController::checkAndUpdateWeibo() {
    // Only these two kinds are read page by page, with the number of posts held so far as the
    // position. For other kinds nothing is sent and the flag is released at once.
    if (weiboRequestType_ == 100 || weiboRequestType_ == 104)
        _dataCache->loadWeiboMessage(articleCount_, _userId, weiboRequestType_);
    else
        isPreload_ = false;
    return true;
}

bool ReaderController::updateArticleMessage() {
    if (_type == 2 || _type == 4) {
        cleanupLayout();
        std::optional<std::string> user = _userId;
        _dataCache->getWeiboUpdate(user, weiboRequestType_);
        return true;
    }
    // Asks for the first page again, without looking at isPreload_, so a refresh can go out while
    // a further page is still loading.
    if (_type == 1 || _type == 3) return checkAndUpdateRSS(nullptr);
    return false;
}

void ReaderController::updateMessage() {
    // Only one refresh waits for an answer at a time; further taps are dropped until the mark is
    // cleared.
    if (isRefreshPending()) return;
    if (!updateArticleMessage()) return;
    auto toolbar = _rssThumbnailContainerView ? _rssThumbnailContainerView->toolbar() : nullptr;
    if (toolbar) toolbar->startRefreshAnimation();
    // Touches stay off until the refresh has ended, through enableTouchesAfterRefresh or at the
    // end of a finished batch. A new way for a refresh to end must turn them on again.
    _view->setUserInteractionEnabled(false);
    // A refresh caused by a changed sign-in runs without the loading indicator. The flag is used
    // up here, so the next refresh shows it again.
    if (_channel == "0" && isOnWeiboLogoinUser_)
        isOnWeiboLogoinUser_ = false;
    else
        _view->showLoadingIndicator(0);
    // From here on the next answer counts as the refresh's. The mark is set after the request went
    // out, so this relies on the cache answering later and not within the call.
    _messageIDs.refreshWatingMessage = this;
    // A batch still in preparation belongs to the lists the refresh replaces.
    ++_batchNumber;
    getterStop();
}

void ReaderController::getRefreshWeiboMessage(int kind) {
    std::optional<std::string> user;
    // Without a particular user no id is passed at all; a user's timeline passes its own.
    if (integerOf(_userId) != 0) user = _userId;
    _dataCache->getweiboRefresh(user, kind);
}

// Both lists are cleared together, because new rows and group numbers are counted from the lists'
// sizes and have to start from 0 in each.
void ReaderController::cleanupData() {
    _rssArticles.clear();
    _ArticleGroups.clear();
}

void ReaderController::onRefresh() {
    if (!_rssThumbnailContainerView) return;
    if (_type == 2)
        ModuleOperationStatistics::getInstance()->operationStatistics(21, 3, 0);
    else
        ModuleOperationStatistics::getInstance()->operationStatistics(41, 2, 0);
    updateMessage();
}

void ReaderController::onWeiboLogoinUserChanged() {
    // Only the channel with key "0" depends on who is signed in; the others show the same content
    // after a change.
    if (_channel != "0") return;
    isOnWeiboLogoinUser_ = true;
    isFirst_ = true;
    updateMessage();
}

void ReaderController::onUserChangeObserved() {
    // Called with every answer from the cache, so the flag has to stop a second registration,
    // which would refresh twice for one change.
    if (isRegisterNotifaction_) return;
    std::weak_ptr<ReaderController> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter()->addObserver(
        microblog::WeiboLoginUserChangedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->onWeiboLogoinUserChanged();
        },
        this);
    isRegisterNotifaction_ = true;
}

void ReaderController::enableTouchesAfterRefresh() {
    _view->setUserInteractionEnabled(true);
    _view->hideLoadingIndicator();
    if (_rssThumbnailContainerView) _rssThumbnailContainerView->toolbar()->stopRefreshAnimation();
}

void ReaderController::ArticleDataCacheDidRecieveData(ArticleDataCache& cache, int kind,
                                                      const std::any& data) {
    // An answer from any cache but the controller's current one is ignored.
    if (&cache != _dataCache.get()) return;
    onUserChangeObserved();
    RSSArticleList records;
    microblog::WeiboMessageList posts;
    std::size_t count = 0;
    // The payload is either records or posts. Anything else leaves the count at 0 and is handled
    // like an empty answer.
    if (auto* list = std::any_cast<RSSArticleList>(&data)) {
        records = *list;
        count = records.size();
    } else if (auto* list = std::any_cast<microblog::WeiboMessageList>(&data)) {
        posts = *list;
        count = posts.size();
    }
    auto prepare = [&] {
        if (kind == 0)
            preprocessArticles(records);
        else if (kind == 1)
            preprocessWeiboArticles(posts);
    };
    if (isRefreshPending()) {
        if (count > 0) {
            // Title and menu follow a menu choice only once its data has arrived, so a choice that
            // fails or comes back empty leaves them matching the list on show.
            if (integerOf(_userId) == 0 && weiboRequestType_ != lastWeiboRequestType_) {
                const std::string key = std::to_string(weiboRequestType_);
                auto title = _dictTotalFuction.find(key);
                if (title != _dictTotalFuction.end()) changeTitle(title->second);
                changeFuctionMenu(key);
                lastWeiboRequestType_ = weiboRequestType_;
            }
            // The answer replaces the lists; it also becomes the first page when the lists are empty.
            cleanupData();
            articleCount_ = static_cast<int>(count);
            // Keeps page turns from loading more while the lists are empty; the flag is released
            // when the prepared batch has been added.
            isPreload_ = true;
            prepare();
            // Posts have been prepared and added by now, so firstArticle, read in there, is
            // already the new one. Records are still with the workers at this point.
            messageUpdateFinished(kind);
        } else {
            // An empty answer keeps the old lists on show and only ends the waiting.
            isPreload_ = false;
            enableTouchesAfterRefresh();
            if (weiboRequestType_ == 102) {
                auto favourites =
                    platform::PropertyList::readFile(microblog::DataProvider::getFavoritesListFilePath());
                const auto user = microblog::DataProvider::getCurrentUserId();
                // A missing file, no signed-in user, no entry and an empty entry all count as
                // empty. The alert stays away when the local list has something although the
                // answer did not.
                bool empty = true;
                if (favourites && user) {
                    const platform::Value* entry = favourites->find(*user);
                    empty = !entry || entry->size() == 0;
                }
                if (empty) {
                    platform::AlertView::create(localized("Oru All AlertTitle"), localized("Empty Content"),
                                                {}, localized("OK"))
                        ->show();
                    _view->hideLoadingIndicator();
                    stopLoadingTimer();
                }
            }
            // Goes back to the kind whose posts are still on show, so further pages and the next
            // refresh ask for the right timeline.
            weiboRequestType_ = lastWeiboRequestType_;
        }
        _messageIDs.refreshWatingMessage = nullptr;
        return;
    }
    // A first load with two items or fewer counts as no data: the reader shows a message and
    // leaves after two seconds. Refreshes have been dealt with above, so they may bring one or
    // two.
    if (_rssArticles.empty() && count <= 2) {
        isPreload_ = false;
        showMessageAndExit(
            localized(InternetConnection::netWorkAvailable() ? "Can not get data" : "Can not reach network"),
            2.0, 2.0);
        return;
    }
    // An empty older page ends loading until a refresh.
    if (count == 0) return;
    if (weiboRequestType_ == 100 || weiboRequestType_ == 104) {
        // Keeps the running count from passing the next multiple of 20. With 38 posts held, m is
        // 18 and an answer of 20 is cut to 2, which makes 40; with 40 held, m is 0 and nothing is
        // cut.
        const int m = articleCount_ % kPageSize;
        if (m != 0 && posts.size() > static_cast<std::size_t>(kPageSize - m)) {
            posts.resize(static_cast<std::size_t>(kPageSize - m));
            count = posts.size();
        }
    }
    articleCount_ += static_cast<int>(count);
    prepare();
}

void ReaderController::ArticleDataCacheDidFailWithError(ArticleDataCache& cache, int kind,
                                                        const std::optional<platform::Error>& error) {
    if (&cache != _dataCache.get()) return;
    onUserChangeObserved();
    isPreload_ = false;
    _view->hideLoadingIndicator();
    stopLoadingTimer();
    // The error's failure reason is what the user reads; an error without one shows an empty message.
    std::string reason;
    if (error) {
        const platform::Value& failure = error->userInfo["NSLocalizedFailureReasonErrorKey"];
        if (failure.isString()) reason = failure.stringValue();
    }
    // After a failed refresh the old lists stay and the reader remains open. Touches are turned
    // back on and the mark is cleared, so the user can try again.
    if (isRefreshPending()) {
        if (error) showMessageAndExit(reason, 1.0, std::nullopt);
        enableTouchesAfterRefresh();
        _messageIDs.refreshWatingMessage = nullptr;
        messageUpdateFinished(kind);
        startUpdate();
        return;
    }
    // With articles on show, a failed further page is passed over in silence; a later page turn
    // can ask again because isPreload_ was released above. Only a reader with nothing to show
    // leaves.
    if (!_rssArticles.empty()) return;
    showMessageAndExit(reason, 1.0, 1.5);
}

void ReaderController::messageUpdateFinished(int kind) {
    if (kind == 0) {
        if (!InternetConnection::netWorkAvailable())
            showMessageAndExit(localized("KLNetWorkTip"), 1.0, std::nullopt);
        return;
    }
    if (kind != 1) return;
    auto toolbar = _rssThumbnailContainerView ? _rssThumbnailContainerView->toolbar() : nullptr;
    if (integerOf(_userId) < 1) {
        if (!SysUtils::isIPAD1()) {
            auto first = firstArticle();
            // Tells the rest of the program the id of the newest post now shown, and only for the
            // signed-in user's timeline; other kinds have a different first post.
            if (weiboRequestType_ == 100 && first && first->weibo_id)
                platform::NotificationCenter::defaultCenter()->postNotificationName(
                    UpdateMessageCountNotification, std::make_shared<platform::Value>(*first->weibo_id));
        } else if (toolbar && toolbar->updateMessageCountView()) {
            toolbar->updateMessageCountView()->setHidden(true);
        }
    } else if (toolbar) {
        toolbar->iconViewNew()->setHidden(true);
    }
    // The watch starts again from the new first post, and startUpdate is armed once more for the
    // next finished batch.
    isFirst_ = true;
    startWatchUpdate();
}

// ---------------------------------------------------------------- preparation

void ReaderController::preprocessArticles(const RSSArticleList& records) {
    // Taking a new number makes a batch that is still being prepared stale; its halves are dropped
    // when they arrive.
    const int batch = ++_batchNumber;
    _arrayOfArticle.clear();
    _nThreadsExecuted = 0;
    // 21 records are split into 10 and 11, a single one into 0 and 1. Both workers start even with
    // an empty half, because appendArticle waits for two results.
    const std::size_t half = records.size() / 2;
    const RSSArticleList halves[2] = {
        RSSArticleList(records.begin(), records.begin() + static_cast<long>(half)),
        RSSArticleList(records.begin() + static_cast<long>(half), records.end())};
    const std::string folder = LMPluginReader::cachePath() + "/thumbnailImages";
    std::weak_ptr<ReaderController> weak = weak_from_this();
    for (int worker = 1; worker <= 2; ++worker) {
        // The worker gets copies of all it needs and a weak pointer it does not lock itself. The
        // controller's members are touched only in the call queued for the main thread, so they
        // need no lock.
        platform::Thread::detachNewThread(
            "reader-prepare", [weak, batch, worker, records = halves[worker - 1], type = _type, folder,
                               fetch = _options.fetch, alive = _alive] {
                auto items = ReaderArticlePreparation::prepare(records, type, folder, fetch);
                if (!alive->load()) return;
                // The worker hands its half over and waits until the main thread has taken it.
                platform::performOnMainThread(
                    [weak, batch, worker, items = std::move(items)]() mutable {
                        if (auto self = weak.lock()) self->appendArticle(batch, worker, std::move(items));
                    },
                    true);
            });
    }
}

void ReaderController::appendArticle(int batch, int threadNumber,
                                     std::vector<std::shared_ptr<Article>> articles) {
    // A refresh started since this batch was sent off: its items belong to lists that are gone.
    if (batch != _batchNumber) return;
    ++_nThreadsExecuted;
    // The halves may arrive in either order. The first worker's half goes to the front and the
    // second's to the back, which restores the order of the records.
    if (threadNumber == 1)
        _arrayOfArticle.insert(_arrayOfArticle.begin(), articles.begin(), articles.end());
    else
        _arrayOfArticle.insert(_arrayOfArticle.end(), articles.begin(), articles.end());
    if (_nThreadsExecuted < 2) return;
    std::weak_ptr<ReaderController> weak = weak_from_this();
    // Delivery is queued as a separate step, so the waiting worker is let go before grouping and
    // layout begin. A refresh can start in between, hence the second check of the batch number.
    platform::RunLoop::main().post([weak, batch, items = _arrayOfArticle] {
        auto self = weak.lock();
        if (!self || batch != self->_batchNumber) return;
        if (auto delegate = self->_preprocessDelegate.lock())
            delegate->rssControllerFinishedPreprocessArticles(*self, items, true);
    });
}

void ReaderController::preprocessWeiboArticles(const microblog::WeiboMessageList& posts) {
    // There are no workers for posts, but the new number still makes a record batch in preparation
    // stale.
    ++_batchNumber;
    std::vector<std::shared_ptr<Article>> items;
    for (const auto& post : posts) {
        if (!post) continue;
        auto item = Article::initWithWeiboMessage(*post);
        // For a repost, thumbnail text and picture come from the post it repeats, while the
        // article itself is built from the repost.
        const microblog::WeiboMessage& source = post->retweet() ? *post->retweet() : *post;
        item->thumbnailText = source.text();
        // The size is given as 0 x 0, since this code takes none from the post. A text of up to 10
        // UTF-16 units is dropped beside a picture but kept when there is none.
        if (source.middle_pic()) {
            item->thumbnailImage = ArticleImage::create(*source.middle_pic(), {0, 0});
            // A picture post with a short text shows the picture alone.
            if (item->thumbnailText && platform::utf16Length(*item->thumbnailText) <= 10)
                item->thumbnailText.reset();
        }
        items.push_back(item);
    }
    if (auto delegate = _preprocessDelegate.lock())
        delegate->rssControllerFinishedPreprocessArticles(*this, items, true);
}

void ReaderController::rssControllerFinishedPreprocessArticles(
    ReaderController& controller, const std::vector<std::shared_ptr<Article>>& articles, bool) {
    if (&controller == this) {
        // Read before the batch is added, because afterwards the list no longer tells a first page
        // from a further one. A refresh counts as a first page, since it cleared the lists.
        const bool had = hasArticles();
        appendGroups(articles);
        if (had && _rssThumbnailContainerView) {
            _rssThumbnailContainerView->setPageNumber(static_cast<int>(_ArticleGroups.size()));
            // The ends of the page control follow the pages added.
            setPageCtrlRange(*_rssThumbnailContainerView->pageControl());
        }
        if (!had && firstGroup()) {
            // The first page replaces whatever was shown, an article page included.
            if (_readerDetailContainerView) {
                _readerDetailContainerView->removeFromSuperview();
                _readerDetailContainerView->setDelegate({});
                _readerDetailContainerView->setDataSource({});
                _readerDetailContainerView.reset();
            }
            // A refresh builds a new container and does not refill the old one, so anything set on
            // the container or its toolbar must be set again in
            // thumbnailContainerViewWithArticleGroup.
            if (_rssThumbnailContainerView) _rssThumbnailContainerView->removeFromSuperview();
            _rssThumbnailContainerView.reset();
            _rssThumbnailContainerView = thumbnailContainerViewWithArticleGroup(firstGroup());
            _rssThumbnailContainerView->setFrame(_view->bounds());
            _rssThumbnailContainerView->setAutoresizingMask(platform::FlexibleWidth |
                                                            platform::FlexibleHeight);
            // The new page is placed over the loading indicator, which is hidden only further
            // down.
            if (_view->loadingIndicator())
                _view->insertSubviewAbove(_rssThumbnailContainerView, _view->loadingIndicator().get());
            else
                _view->addSubview(_rssThumbnailContainerView);
            stopLoadingTimer();
        }
    }
    _view->hideLoadingIndicator();
    // Touches are off only while a refresh runs, so this ends the toolbar animation for a refresh
    // and leaves it alone for an ordinary page.
    if (!_view->isUserInteractionEnabled()) {
        _view->setUserInteractionEnabled(true);
        if (_rssThumbnailContainerView) _rssThumbnailContainerView->toolbar()->stopRefreshAnimation();
    }
    startUpdate();
    // Released last, once the lists have grown, so the next page is asked for from the new last
    // article.
    isPreload_ = false;
}

// ---------------------------------------------------------------- paging

std::shared_ptr<ThumbnailContainerView> ReaderController::thumbnailContainerViewWithArticleGroup(
    const std::shared_ptr<ArticleGroup>& group) {
    auto container = ThumbnailContainerView::initWithArticleGroup(group);
    container->setDataSource(weak_from_this());
    container->setDelegate(weak_from_this());
    container->titleView()->setChannelKey(_channel);
    container->setPageNumber(static_cast<int>(_ArticleGroups.size()));
    container->pageControl()->setCurrentPage(indexOfGroup(*group));
    setPageCtrlRange(*container->pageControl());
    container->pageControl()->setDelegate(weak_from_this());
    auto toolbar = container->toolbar();
    std::weak_ptr<ReaderController> weak = weak_from_this();
    // The container belongs to the controller, so the button handlers hold the controller weakly;
    // a strong capture would keep both alive.
    toolbar->backButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onBack();
        },
        platform::ControlEventTouchUpInside);
    toolbar->refreshButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onRefresh();
        },
        platform::ControlEventTouchUpInside);
    // The microblog channels of no particular user (the signed-in user's own) carry the function menu.
    if ((_type == 2 || _type == 4) && integerOf(_userId) < 1) {
        // Fills the menu before its button can be tapped, since the popover takes its rows from
        // it.
        initFuctionMenu();
        toolbar->rssCatalogButton()->addTarget(
            this,
            [weak](platform::Control& button, platform::Event*) {
                if (auto self = weak.lock()) self->showPopOverViewController(button.sharedView());
            },
            platform::ControlEventTouchUpInside);
    } else if (_type == 1) {
        toolbar->rssCatalogButton()->addTarget(
            this,
            [weak](platform::Control& button, platform::Event*) {
                if (auto self = weak.lock()) self->onShowCatalog(button.sharedView());
            },
            platform::ControlEventTouchUpInside);
    } else {
        toolbar->rssCatalogButton()->setHidden(true);
    }
    if (_type == 2 || _type == 4) {
        toolbar->sendButton()->setHidden(false);
        toolbar->sendButton()->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                if (auto self = weak.lock()) self->sendWeiboButtonClick();
            },
            platform::ControlEventTouchUpInside);
    } else {
        toolbar->sendButton()->setHidden(true);
    }
    toolbar->fullButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onSwitchScreenMode(true);
        },
        platform::ControlEventTouchUpInside);
    toolbar->onUpdateScreenMode();
    // Back leaves the reader address, so it is offered only when the tab has a page to go back to.
    if (!_webID.empty())
        toolbar->backButton()->setEnabled(LMPluginBridge::sharedInstance()->webItemWithID(_webID).canGoBack());
    return container;
}

// Runs after a page turn: the page control follows the page now shown, and loadMore checks whether
// few enough pages are left to fetch more.
void ReaderController::animationDidEnd(ThumbnailContainerView& container) {
    auto group = container.articleGroup();
    if (!group) return;
    container.pageControl()->setCurrentPage(indexOfGroup(*group));
    loadMore(group);
}

void ReaderController::animationDidEnd(ReaderControllerView&) {}

std::shared_ptr<ArticleGroup> ReaderController::rssThumbnailContainerViewPreviousGroupOfGroup(
    ThumbnailContainerView&, const ArticleGroup& group) {
    return prevGroup(group);
}

std::shared_ptr<ArticleGroup> ReaderController::rssThumbnailContainerViewNextGroupOfGroup(
    ThumbnailContainerView&, const ArticleGroup& group) {
    return nextGroup(group);
}

// ---------------------------------------------------------------- function menu

void ReaderController::initFuctionMenu() {
    // The container is rebuilt after each refresh and calls this again. Without the guard the menu
    // would fall back to its first state while another timeline is on show.
    if (_menuMade) return;
    _menuMade = true;
    _dictTotalFuction = {{"100", "返回微博"}, {"102", "我的收藏"}};
    _marrayCurrentFuctionMenu = {"102"};
}

void ReaderController::changeTitle(const std::optional<std::string>& text) {
    if (!text) return;
    // The menu entry is worded as a way back, which does not suit a title, so the timeline's own
    // name takes its place.
    _title = *text == "返回微博" ? "我的微博" : *text;
    if (_rssThumbnailContainerView) _rssThumbnailContainerView->setTitle(_title);
}

void ReaderController::changeFuctionMenu(const std::string& key) {
    _marrayCurrentFuctionMenu.clear();
    // The menu offers every kind but the one on show: after a change to "102" it holds just "100".
    for (const auto& [k, title] : _dictTotalFuction)
        if (k != key) _marrayCurrentFuctionMenu.push_back(k);
}

void ReaderController::showPopOverViewController(const std::shared_ptr<platform::View>& button) {
    ModuleOperationStatistics::getInstance()->operationStatistics(21, 1, 0);
    // A second tap on the button closes the open popover and does not open another.
    if (_popoverController && _popoverController->isPopoverVisible()) {
        _popoverController->dismissPopoverAnimated(true);
        _popoverController.reset();
        return;
    }
    auto table = platform::TableViewController::create();
    // The height of 44 is that of one row, which is enough because the menu has two kinds and
    // leaves out the one on show. A third kind would need more height here and in the popover's
    // own size below.
    table->setContentSizeForViewInPopover({300, 44});
    auto rows = std::make_shared<FunctionMenuTable>(weak_from_this());
    _menuTable = table->tableView();
    _menuTable->setDataSource(rows);
    _menuTable->setDelegate(rows);
    _menuTable->setBounces(false);
    // The table holds its data source weakly: the controller keeps the rows alive with the table.
    _menuRows = rows;
    auto navigation = platform::NavigationController::create(table);
    navigation->setNavigationBarHidden(true);
    _popoverController = platform::PopoverController::create(navigation);
    _popoverController->setDelegate(weak_from_this());
    _popoverController->setPopoverContentSize({300, 44});
    platform::Rect from = button ? button->frame() : platform::Rect{};
    // Keeps the button's horizontal place but moves the anchor to the bottom of the view. With a
    // view 748 high and a button 44 high, y is 748 - 44 + 10 = 714.
    from.origin.y = _view->frame().size.height - from.size.height + 10;
    _popoverController->presentPopoverFromRect(from, _view, platform::PopoverArrowDirectionDown, true);
}

void ReaderController::selectFuctionMenuRow(int row) {
    if (row < 0 || row >= static_cast<int>(_marrayCurrentFuctionMenu.size())) return;
    // The old kind is kept so that an empty answer can return to it, and so that the handler of
    // the answer can see that the kind has changed.
    lastWeiboRequestType_ = weiboRequestType_;
    weiboRequestType_ = static_cast<int>(integerOf(_marrayCurrentFuctionMenu[static_cast<std::size_t>(row)]));
    if (weiboRequestType_ == 102) ModuleOperationStatistics::getInstance()->operationStatistics(21, 5, 0);
    if (weiboRequestType_ == 103) ModuleOperationStatistics::getInstance()->operationStatistics(21, 6, 0);
    _view->setUserInteractionEnabled(false);
    _view->showLoadingIndicator(0);
    // Marked as a refresh before the request goes out, so its answer replaces the lists and is not
    // added to them; a batch still in preparation is made stale for the same reason.
    _messageIDs.refreshWatingMessage = this;
    ++_batchNumber;
    getRefreshWeiboMessage(weiboRequestType_);
    if (_popoverController) _popoverController->dismissPopoverAnimated(false);
    _popoverController.reset();
}

// ---------------------------------------------------------------- new-post watch

void ReaderController::startUpdate() {
    // Called after every finished batch and after a failed refresh, but it starts the watch only
    // when isFirst_ has been armed, so ordinary further pages do not restart it.
    if (isFirst_ && !isRSSController()) {
        isFirst_ = false;
        startWatchUpdate();
    }
}

void ReaderController::startWatchUpdate() {
    if (!_getter) return;
    // Kinds 102 and 103 are not watched for new posts; a watch left over from the timeline before
    // is stopped.
    if (weiboRequestType_ == 102 || weiboRequestType_ == 103) {
        _getter->stop();
        return;
    }
    if (integerOf(_userId) >= 1)
        _getter->type = 106;
    else if (SysUtils::isIPAD1())
        _getter->type = 105;
    _getter->uid = _userId;
    auto first = firstArticle();
    // Only posts newer than the first one held are of interest, so the watch is given that id, or
    // an empty one when there is no article or it has no id. The lists must be up to date before
    // this runs.
    _getter->since_id = first && first->weibo_id ? *first->weibo_id : std::string();
    _getter->start();
}

void ReaderController::getterStop() {
    if (_type == 2 && _getter) _getter->stop();
}

// Starts the watch again with the user and post id last set by startWatchUpdate; unlike that
// method it does not take them afresh from the lists.
void ReaderController::getterStart() {
    if (!_getter) return;
    if (weiboRequestType_ == 102 || weiboRequestType_ == 103) {
        _getter->stop();
        return;
    }
    if (_type == 2 && (SysUtils::isIPAD1() || integerOf(_userId) >= 1)) _getter->start();
}

void ReaderController::WeiboNewMessageGetterCount(WeiboNewMessageGetter& getter, int count) {
    if (weiboRequestType_ == 102 || weiboRequestType_ == 103 || count < 1) return;
    // For one user's timeline the first report of new posts ends the watch, and
    // messageUpdateFinished starts it again after a refresh. Otherwise the count is passed on, and
    // only where isIPAD1 holds.
    if (integerOf(_userId) >= 1) {
        getter.stop();
        if (_rssThumbnailContainerView) _rssThumbnailContainerView->toolbar()->iconViewNew()->setHidden(true);
    } else if (SysUtils::isIPAD1()) {
        UpdateMessageCount::postCount(count);
    }
}

}  // namespace browser
