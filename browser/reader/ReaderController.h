#pragma once
// The controller of one reader tab: it loads a channel's articles through its article source, prepares
// each batch (teasers and thumbnail pictures, fetched on two worker threads for news channels), forms page
// groups that the layout file keeps stable, and shows them as magazine pages in its tab view. Channel types:
// 1 news, 2 microblog (key "0" the signed-in user's own timeline), 3 pictures, 4 a second microblog type.
// Main thread only; the workers hand their results back to it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/DataProvider.h"
#include "browser/microblog/SinaWeiboRequestCancel.h"
#include "browser/microblog/TwitterAuthController.h"
#include "browser/microblog/WeiboNewMessageGetter.h"
#include "browser/microblog/views/TweetEditorController.h"
#include "browser/reader/Article.h"
#include "browser/reader/ArticleDataCache.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/views/RSSCatalogViewController.h"
#include "browser/reader/views/RSSPageControl.h"
#include "browser/reader/views/ReaderControllerView.h"
#include "browser/reader/views/ReaderDetailContainerView.h"
#include "browser/reader/views/ThumbnailContainerView.h"
#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/device/MailComposer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PopoverController.h"

namespace platform {
struct Notification;
class Touch;
class GestureRecognizer;
class PanGestureRecognizer;
class ActionSheet;
class Image;
class PopoverController;
class TableView;
class Timer;
}  // namespace platform

namespace browser {

class ReaderController;

// What a reader controller asks of the plug-in that owns it.
class RSSControllerDelegate {
public:
    virtual ~RSSControllerDelegate() = default;
    virtual void rssControllerWillExit(ReaderController& controller) = 0;
    virtual void rssControllerWillEnterFullScreen(ReaderController& controller) = 0;
    virtual void rssControllerWillQuitFullScreen(ReaderController& controller) = 0;
    virtual void rssControllerDidTapLink(ReaderController& controller, const std::string& link) = 0;
    virtual void rssControllerNeedDisplayFullScreenView(ReaderController& controller,
                                                        const std::shared_ptr<platform::View>& view) = 0;
    virtual void rssControllerNeedQuitFullScreenView(ReaderController& controller,
                                                     const std::shared_ptr<platform::View>& view) = 0;
    // The channel dictionary has "channel", "title", "icon" and "type".
    virtual void rssControllerSwitchChannelTo(ReaderController& controller,
                                              const platform::Value& channel) = 0;
};

// Told when a batch has been prepared.
class RSSControllerPreprocessDelegate {
public:
    virtual ~RSSControllerPreprocessDelegate() = default;
    virtual void rssControllerFinishedPreprocessArticles(
        ReaderController& controller, const std::vector<std::shared_ptr<Article>>& articles,
        bool allDone) = 0;
};

// A display item of the controller's list; its index path is {section 0, row = position in the list}.
class IndexedArticle : public Article {
public:
    // A copy of the item that also takes its thumbnail picture and teaser.
    static std::shared_ptr<IndexedArticle> initWithArticle(const Article& article);
    std::vector<int> indexPath;  // {section, row}
    int row() const { return indexPath.size() > 1 ? indexPath[1] : -1; }
};

class ReaderControllerMessageIDCollection {
public:
    // Set while a refresh is pending.
    const void* refreshWatingMessage = nullptr;
};

// The preparation of a news batch (it runs on the workers, so it touches no controller field).
struct ReaderArticlePreparation {
    // Loads a picture: the body, or nullopt on failure. The default sends a synchronous GET.
    using Fetcher = std::function<std::optional<platform::Data>(const std::string& url)>;
    static std::optional<platform::Data> defaultFetch(const std::string& url);
    // The body without "<img>" and "\n", at most its first 500 UTF-16 units, trimmed.
    static std::string summary(const std::string& body);
    // Teaser, cell style and thumbnail picture of a news item of the channel type.
    static void filloutThumbnailInfo(Article& article, int type);
    // Makes the worker's items from its records and brings their thumbnail pictures into the URL cache.
    static std::vector<std::shared_ptr<Article>> prepare(const RSSArticleList& records, int type,
                                                         const std::string& thumbnailFolder,
                                                         const Fetcher& fetch);
};

class ReaderController : public ArticleDataCacheDelegate,
                         public RSSControllerPreprocessDelegate,
                         public RSSControllerViewDelegate,
                         public RSSThumbnailContainerViewDataSource,
                         public RSSThumbnailContainerViewDelegate,
                         public ReaderDetailContainerViewDataSource,
                         public ReaderDetailContainerViewDelegate,
                         public platform::GestureRecognizerDelegate,
                         public RSSPageControlDelegate,
                         public RSSCatalogViewControllerDelegate,
                         public WeiboNewMessageGetterDelegate,
                         public platform::ActionSheetDelegate,
                         public microblog::TweetEditorControllerDelegate,
                         public microblog::DataProviderDelegate,
                         public TwitterAuthControllerDelegate,
                         public platform::MailComposerDelegate,
                         public platform::PopoverControllerDelegate,
                         public std::enable_shared_from_this<ReaderController> {
public:
    // What a test or a tool may put in place of the process's own parts.
    struct Options {
        std::shared_ptr<ReaderWeiboSource> weiboSource;  // the microblog timelines
        std::function<long()> random;             // a draw in 0 ... 2^31 - 1; seeded random() when empty
        ReaderArticlePreparation::Fetcher fetch;  // picture loading on the workers
        std::shared_ptr<WeiboNewMessageGetter> getter;  // the new-post watch, when one is made
    };

    static std::shared_ptr<ReaderController> initWithChannel(const std::string& channel,
                                                             const std::string& title, int type,
                                                             const std::string& webID, Options options = {});
    ~ReaderController() override;

    std::weak_ptr<RSSControllerDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<ReaderControllerView>& view() const { return _view; }
    const std::string& channel() const { return _channel; }
    const std::string& title() const { return _title; }
    int type() const { return _type; }
    const std::string& userId() const { return _userId; }
    const std::string& webID() const { return _webID; }
    int weiboRequestType() const { return weiboRequestType_; }
    int lastWeiboRequestType() const { return lastWeiboRequestType_; }
    int articleCount() const { return articleCount_; }
    bool isPreload() const { return isPreload_; }
    bool isRefreshPending() const { return _messageIDs.refreshWatingMessage != nullptr; }
    const std::shared_ptr<platform::Timer>& initiativeCancelLoadingTimer() const {
        return _initiativeCancelLoadingTimer;
    }
    const std::shared_ptr<platform::PanGestureRecognizer>& panGestureRecognizer() const {
        return _panGestureRecognizer;
    }
    const std::shared_ptr<ThumbnailContainerView>& rssThumbnailContainerView() const {
        return _rssThumbnailContainerView;
    }
    const std::shared_ptr<ArticleDataCache>& dataCache() const { return _dataCache; }
    const std::shared_ptr<WeiboNewMessageGetter>& getter() const { return _getter; }
    const std::string& layoutFilePath() const { return _layoutFilePath; }
    const std::vector<std::shared_ptr<IndexedArticle>>& rssArticles() const { return _rssArticles; }
    const std::vector<std::shared_ptr<ArticleGroup>>& ArticleGroups() const { return _ArticleGroups; }
    const std::vector<std::string>& currentFuctionMenu() const { return _marrayCurrentFuctionMenu; }
    // Batches handed to preparation so far; a refresh makes the ones in preparation stale.
    int batchNumber() const { return _batchNumber; }
    int nThreadsExecuted() const { return _nThreadsExecuted; }

    // ---- set-up and groups ----
    void loadResources();
    std::string channelLayoutFilePath() const;
    void cleanupLayout();
    void appendGroups(const std::vector<std::shared_ptr<Article>>& articles);
    void appendModels(const std::vector<std::shared_ptr<IndexedArticle>>& articles);
    std::shared_ptr<ArticleGroup> findGroupForArticle(const Article& article) const;
    std::shared_ptr<ArticleGroup> nextGroup(const ArticleGroup& group) const;
    std::shared_ptr<ArticleGroup> prevGroup(const ArticleGroup& group) const;
    std::shared_ptr<IndexedArticle> nextArticle(const Article& article) const;
    std::shared_ptr<IndexedArticle> prevArticle(const Article& article) const;
    std::shared_ptr<ArticleGroup> firstGroup() const;
    std::shared_ptr<ArticleGroup> lastGroup() const;
    std::shared_ptr<IndexedArticle> firstArticle() const;
    std::shared_ptr<IndexedArticle> lastArticle() const;
    bool hasArticles() const { return !_rssArticles.empty(); }
    static int indexOfGroup(const ArticleGroup& group);
    static int compare(const ArticleGroup& a, const ArticleGroup& b);
    void loadMore(const std::shared_ptr<ArticleGroup>& group);
    bool isRSSController() const { return _type == 1 || _type == 3; }

    // ---- loading ----
    bool checkAndUpdate(const std::shared_ptr<Article>& last);
    bool checkAndUpdateRSS(const std::shared_ptr<Article>& last);
    bool checkAndUpdateWeibo();
    void updateMessage();
    bool updateArticleMessage();
    void getRefreshWeiboMessage(int kind);
    void cleanupData();
    void onRefresh();
    void onWeiboLogoinUserChanged();
    void messageUpdateFinished(int kind);

    // ---- preparation ----
    void preprocessArticles(const RSSArticleList& records);
    void preprocessWeiboArticles(const microblog::WeiboMessageList& posts);

    // ---- my-microblog function menu ----
    void initFuctionMenu();
    void changeTitle(const std::optional<std::string>& text);
    void changeFuctionMenu(const std::string& key);
    void showPopOverViewController(const std::shared_ptr<platform::View>& button);
    const std::shared_ptr<platform::PopoverController>& popoverController() const {
        return _popoverController;
    }
    void selectFuctionMenuRow(int row);

    // ---- new-post watch ----
    void startUpdate();
    void startWatchUpdate();
    void getterStart();
    void getterStop();

    // ---- paging ----
    std::shared_ptr<ThumbnailContainerView> thumbnailContainerViewWithArticleGroup(
        const std::shared_ptr<ArticleGroup>& group);
    void onGesture(platform::GestureRecognizer& recognizer);
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             platform::Touch& touch) override;

    // ---- articles: opening, back and the zoom between a cell and its article ----
    std::shared_ptr<ReaderDetailContainerView> detailContainerViewWithArticle(
        const std::shared_ptr<Article>& article);
    const std::shared_ptr<ReaderDetailContainerView>& readerDetailContainerView() const {
        return _readerDetailContainerView;
    }
    // The plain view that carries a cell's picture during the zoom, while one runs.
    const std::shared_ptr<platform::View>& zoomTransitionView() const { return _zoomTransitionView; }
    // Opens the cell's article with the zoom from the cell; false (logged) when there is nothing to open.
    bool selectThumbnailPageCell(ThumbnailPageCell& cell);
    void removeTransitionView();
    // Back from an article to its group's page, or from a page out of the reader.
    void onBack();
    void onBackDetailView();
    void delayedZoomin(const std::shared_ptr<Article>& article);
    // A return notification: only an object inside this tab's article page goes back.
    void onReturnToThumbnailView(const platform::Notification& notification);
    void onSwitchScreenMode(bool fromButton);
    void downloadImage();
    bool fullScreenStatus() const { return _fullScreenStatus; }
    // The range a page control shows: news by date of the first and last article, others by page number.
    void setPageCtrlRange(RSSPageControl& control);
    std::optional<std::vector<std::shared_ptr<Article>>> pageControlArticlesForPage(RSSPageControl& control,
                                                                                    int page) override;
    // Jumps to a page, animated in its direction, with the paging gesture off for 0.3 s.
    void pageControlDidSelectedPage(RSSPageControl& control, int page) override;
    // Rotation closes the share menu and the popovers.
    void onStatusBarOrientationWillChange();
    void dismissShareMenuSheet();
    const std::shared_ptr<platform::ActionSheet>& shareMenuSheet() const { return _shareMenuSheet; }
    void enterForegroundNotifaction();
    // The catalogue of a news channel in a popover above its button; a picked article opens from its page.
    void onShowCatalog(const std::shared_ptr<platform::View>& button);
    void rssCatalogViewControllerDidSelectArticle(RSSCatalogViewController& catalog,
                                                  const std::shared_ptr<Article>& article) override;
    bool delayedTransmitToDetail(const std::shared_ptr<Article>& article);
    // The function menu or the catalogue was closed by a tap outside it: it is forgotten.
    void popoverControllerDidDismissPopover(platform::PopoverController& popover) override;

    // ---- sharing, favourites and microblog actions ----
    // Share menu tags: news (microblog link post, mail) and microblog posts (repost, favourite, mail).
    static constexpr int kNewsShareMenuTag = 1000;
    static constexpr int kWeiboShareMenuTag = 1001;
    // Request tags of `dataProvider` by editor kind: new or link post, comment, repost.
    static constexpr int kPostRequestTag = 0;
    static constexpr int kCommentRequestTag = 1025;
    static constexpr int kRepostRequestTag = 1026;
    static constexpr double kKeepWaitingAlertDelay = 20.0;
    // The text a news article's link post starts with.
    static std::string linkPostText(const Article& article);
    // The text a repost starts with: the chain "//@author: text" for a repost of a repost, else empty.
    static std::string repostText(const Article& post);
    // The HTML mail bodies; every outside text is escaped (the link also inside its attribute).
    static std::string newsMailBody(const Article& article, const std::string& content,
                                    const std::string& signature);
    // The subject and body of a post's mail: the reposted post when it has an author.
    static std::pair<std::string, std::string> weiboMail(const Article& post, const std::string& signature);

    // The item the article page shows, or null.
    std::shared_ptr<Article> sharedArticle() const;
    void onShare(const std::shared_ptr<platform::View>& button);
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long index) override;
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, long index) override;
    void shareURLThroughWeibo();
    void showShareWithWeiboView();
    void sendWeiboButtonClick();
    void sendWeiboMessage();
    void sendComment();
    void sendWeiboComment();
    void doForward();
    void doFavorites();
    void doDataProviderResultToastMessage(const std::string& text, bool success);
    void sendEMail();
    void rssSendEMail();
    void weiboSendEMail();
    void displayComposerSheet();
    void displayComposerSheetForWeibo();
    void launchMailAppOnDevice();
    // The composer on screen, until it reports.
    const std::shared_ptr<platform::MailComposer>& mailComposer() const { return _mailComposer; }
    const std::shared_ptr<microblog::DataProvider>& dataProvider() const { return _dataProvider; }
    const std::shared_ptr<microblog::DataProvider>& doFavoritesDataProvider() const {
        return _doFavoritesDataProvider;
    }
    const std::shared_ptr<microblog::SinaWeiboRequestCancel>& requestCancel() const { return _requestCancel; }
    // The sign-in screen of a link post, while it is up.
    const std::shared_ptr<TwitterAuthController>& authController() const { return _authController; }

    void tweetEditorDidCanceled(microblog::TweetEditorController& editor) override;
    void tweetEditorDoPost(microblog::TweetEditorController& editor,
                           const microblog::TweetPayload& payload) override;
    void dataProviderDidReceiveData(microblog::DataProvider& provider,
                                    const microblog::DataProviderResult& data) override;
    void dataProviderDidFailWithError(microblog::DataProvider& provider, const std::string& text) override;
    bool respondsToDataProviderDidFavoriterWithInfo() const override { return true; }
    void dataProviderDidFavoriterWithInfo(microblog::DataProvider& provider,
                                          const std::shared_ptr<microblog::WeiboResponse>& info,
                                          bool create) override;
    void twitterAuthControllerDidCanceled(TwitterAuthController& controller) override;
    void twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) override;
    void twitterAuthControllerAuthFailed(TwitterAuthController& controller, const std::string& message) override;
    void mailComposeControllerDidFinishWithResult(platform::MailComposer& composer,
                                                  platform::MFMailComposeResult result,
                                                  const std::string& error) override;

    // ---- delegate interfaces ----
    void ArticleDataCacheDidRecieveData(ArticleDataCache& cache, int articleType,
                                        const std::any& data) override;
    void ArticleDataCacheDidFailWithError(ArticleDataCache& cache, int articleType,
                                          const std::optional<platform::Error>& error) override;
    void rssControllerFinishedPreprocessArticles(ReaderController& controller,
                                                 const std::vector<std::shared_ptr<Article>>& articles,
                                                 bool allDone) override;
    void animationDidEnd(ReaderControllerView& view) override;
    std::shared_ptr<ArticleGroup> rssThumbnailContainerViewPreviousGroupOfGroup(
        ThumbnailContainerView& container, const ArticleGroup& group) override;
    std::shared_ptr<ArticleGroup> rssThumbnailContainerViewNextGroupOfGroup(
        ThumbnailContainerView& container, const ArticleGroup& group) override;
    void animationDidEnd(ThumbnailContainerView& container) override;
    void rssThumbnailContainerViewDidSelectCell(ThumbnailContainerView& container,
                                                ThumbnailPageCell& cell) override;
    void WeiboNewMessageGetterCount(WeiboNewMessageGetter& getter, int count) override;
    std::shared_ptr<Article> readerDetailContainerViewPreviousArticleOfArticle(
        ReaderDetailContainerView& container, const Article& article) override;
    std::shared_ptr<Article> readerDetailContainerViewNextArticleOfArticle(
        ReaderDetailContainerView& container, const Article& article) override;
    void animationDidEnd(ReaderDetailContainerView& container) override;

    ReaderController(std::string channel, std::string title, int type, std::string webID, Options options);

private:
    void setUp();
    void addDetailViewToolBarAction(ReaderDetailContainerView& container);
    // The plain view that carries a cell's picture during a zoom, coloured for the article's kind.
    std::shared_ptr<platform::View> makeZoomContainer(const Article& article, const platform::Rect& frame,
                                                      const std::shared_ptr<platform::Image>& picture);
    void reportUsage(bool articlePage, int control);
    void markRead(Article& article);
    void dataManagerInit();
    void initUpdateProvider();
    void cancelLoadingTimerMethod();
    void stopLoadingTimer();
    // Shows a window message for `seconds`, then (after `exitDelay` when set) leaves the reader.
    void showMessageAndExit(const std::string& text, double seconds, std::optional<double> exitDelay);
    void exitReader();
    void enableTouchesAfterRefresh();
    void appendArticle(int batch, int threadNumber, std::vector<std::shared_ptr<Article>> articles);
    float drawRandom();
    void onUserChangeObserved();
    std::shared_ptr<microblog::TweetEditorController> newEditor(int kind);
    void showEditor(const std::shared_ptr<microblog::TweetEditorController>& editor, const std::string& title);
    std::shared_ptr<platform::Window> messageWindow() const;
    // The composer is presented by, and dismissed from, the window's root view controller.
    std::shared_ptr<platform::ViewController> mailPresenter() const;
    void presentMailComposer();
    void dismissMailComposer(bool animated);
    void endPostRequestState();
    void teardownSharing();

    std::weak_ptr<RSSControllerDelegate> _delegate;
    std::weak_ptr<RSSControllerPreprocessDelegate> _preprocessDelegate;
    std::shared_ptr<ReaderControllerView> _view;
    std::shared_ptr<platform::PopoverController> _popoverController;
    std::shared_ptr<platform::TableView> _menuTable;
    std::shared_ptr<void> _menuRows;
    ReaderControllerMessageIDCollection _messageIDs;
    std::string _channel;
    std::string _title;
    std::shared_ptr<platform::PanGestureRecognizer> _panGestureRecognizer;
    std::shared_ptr<ThumbnailContainerView> _rssThumbnailContainerView;
    std::shared_ptr<ReaderDetailContainerView> _readerDetailContainerView;
    std::shared_ptr<platform::View> _zoomTransitionView;
    bool _fullScreenStatus = false;
    std::shared_ptr<platform::ActionSheet> _shareMenuSheet;
    std::vector<std::shared_ptr<IndexedArticle>> _rssArticles;
    std::vector<std::shared_ptr<ArticleGroup>> _ArticleGroups;
    std::shared_ptr<ArticleDataCache> _dataCache;
    std::string _layoutFilePath;
    bool isFirst_ = false;
    int _type = 0;
    std::string _userId;
    std::shared_ptr<WeiboNewMessageGetter> _getter;
    int weiboRequestType_ = 0;
    int lastWeiboRequestType_ = 0;
    std::map<std::string, std::string> _dictTotalFuction;
    std::vector<std::string> _marrayCurrentFuctionMenu;
    bool _menuMade = false;
    int articleCount_ = 0;
    bool isPreload_ = false;
    bool isOnWeiboLogoinUser_ = false;
    bool isRegisterNotifaction_ = false;
    std::shared_ptr<platform::Timer> _initiativeCancelLoadingTimer;
    std::string _webID;
    std::vector<std::shared_ptr<Article>> _arrayOfArticle;
    int _nThreadsExecuted = 0;
    int _batchNumber = 0;
    Options _options;
    std::shared_ptr<microblog::DataProvider> _dataProvider;
    std::shared_ptr<microblog::DataProvider> _doFavoritesDataProvider;
    std::shared_ptr<microblog::SinaWeiboRequestCancel> _requestCancel;
    std::shared_ptr<TwitterAuthController> _authController;
    std::shared_ptr<platform::MailComposer> _mailComposer;
    std::weak_ptr<Article> _favouriteTarget;
    bool _postRequestOut = false;  // a post, repost or comment is on its way
    // Tells the workers' results and delayed calls whether the controller still wants them.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace browser
