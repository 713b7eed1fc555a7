#pragma once
// The page registry: the one ordered list of open pages and the page shown now. It makes pages with
// their views, opens new, starter and private blank pages in new tabs, shows and removes pages, and is the
// delegate of every page, fanning page events out to the tabs, the content-view manager (and through it
// the address bar) and the root view controller. It restores the tabs at start-up, takes addresses other
// applications hand over through the "kesu" scheme, puts pages to sleep when the application leaves the
// foreground or memory runs short, writes the built-in local pages and records history entries.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/tabs/LMHistoryItem.h"
#include "browser/tabs/LMWebDelegate.h"
#include "browser/tabs/LMWebHostTrustLists.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/URL.h"

namespace platform {
class SQLiteDatabase;
class WebView;
class WebViewDelegate;
}

namespace browser {

class LMNSURL;
class LMWeb;
class LMWebView;

inline constexpr const char* LMPluginBridgeLMWebPageNavigationStateChangedNotification =
    "LMPluginBridgeLMWebPageNavigationStateChangedNotification";
inline constexpr const char* LMWebHostSnapshotPurgedNotification = "LMWebHostSnapshotPurgedNotification";
inline constexpr const char* LMViewControllerDidClearBrowserDataNotification =
    "LMViewControllerDidClearBrowserDataNotification";
inline constexpr const char* LMWebHostMostVisitChangedNotification = "LMWebHostMostVisitChangedNotification";
inline constexpr const char* LMPluginBridgeLMWebPageNavigationStateKey = "LMPluginBridgeLMWebPageNavigationStateKey";

// Answers of the history store; called on the main thread.
class LMWebHostHistoryDelegate {
public:
    virtual ~LMWebHostHistoryDelegate() = default;
    virtual void onHistoryLoaded(const std::vector<LMHistoryItem>& /*items*/) {}
    virtual void onHistorySearchResult(const std::vector<LMHistoryItem>& /*results*/, const std::string& /*key*/) {}
};

class LMWebHostMostVisitDelegate {
public:
    virtual ~LMWebHostMostVisitDelegate() = default;
    virtual void onMostVisitLoaded(const std::vector<LMMostVisitItem>& items) = 0;
};

class LMWebHost : public LMWebDelegate, public std::enable_shared_from_this<LMWebHost> {
public:
    static std::shared_ptr<LMWebHost> sharedInstance();
    LMWebHost();
    ~LMWebHost() override;

    // ---- lookups ----
    std::shared_ptr<LMWeb> webWithWebView(const std::shared_ptr<LMWebView>& view) const;
    std::shared_ptr<LMWeb> webWithID(const std::string& id) const;
    std::shared_ptr<LMWeb> webWithURL(const std::optional<platform::URL>& url) const;
    std::shared_ptr<LMWeb> visibleWeb();
    bool isWebVisible(const LMWeb* web);
    int addressBarSafeState() const;
    const std::vector<std::shared_ptr<LMWeb>>& webs() const { return _webs; }

    // ---- creating, opening, showing, removing ----
    std::shared_ptr<LMWeb> newWebForUrl(const std::optional<platform::URL>& url);
    std::shared_ptr<LMWeb> openNewWeb(const platform::URL& url, const std::shared_ptr<LMWeb>& beforeWeb,
                                      const std::shared_ptr<LMWeb>& afterWeb, bool showImmediately);
    std::shared_ptr<LMWeb> openNewWeb(const platform::URL& url, bool showImmediately);
    std::shared_ptr<LMWeb> openNewWeb(const platform::URL& url) { return openNewWeb(url, true); }
    // The page takes the address's source (a restored tab's page, say, does not play videos by itself).
    std::shared_ptr<LMWeb> openNewWeb(const LMNSURL& url, bool showImmediately);
    std::shared_ptr<LMWeb> openIncognitoBlankWeb();
    std::shared_ptr<LMWeb> openNewStarterWeb();
    void showWeb(const std::shared_ptr<LMWeb>& web);
    // From any thread; off the main thread it goes to the main thread and returns at once.
    void removeWeb(const std::shared_ptr<LMWeb>& web);

    // ---- page events ----
    void update(LMWeb& web, float loadingProgress);
    void lmWebTitleChanged(LMWeb& web, const std::string& title) override;
    void lmWebLoadingStateChanged(LMWeb& web, bool loading) override;
    void lmWebUrlChanged(LMWeb& web, const std::optional<platform::URL>& url) override;
    void lmWebFaviconChanged(LMWeb& web, const std::shared_ptr<platform::Image>& image) override;
    void lmWebNavigationStateChanged(LMWeb& web, _tagLMWebPageNavigationState state) override;
    void lmWebUrlSecurityCheckingStateChanged(LMWeb& web, int checkingState, int securityState) override;
    void lmWebDoShowBadge(LMWeb& web, unsigned badge) override;
    void lmWebDoIncreaseBadge(LMWeb& web) override;

    // ---- certificate lists (process-wide, main thread; entries are absolute address texts, never removed) ----
    // Each add posts its notification (LMWebHostTrustLists.h) with the page registry as object.
    static void addChallengedUrl(const platform::URL& url);
    static void addCertifiedUrl(const platform::URL& url);
    // Whether the list holds the address's absolute text exactly.
    static bool isURLMeetChallenge(const std::optional<platform::URL>& url);
    static bool isURLCertified(const std::optional<platform::URL>& url);
    // ---- private browsing (LMWebHostPrivateMode.cpp) ----
    // The mode switched (or was set again): pages of the other mode sleep, the cookies of the mode left
    // are kept as its jar and the jar of the mode entered replaces them.
    void onLMPrivacyModeChangedNotification(bool lastIncognito);
    // The normal jar goes to "cookies.data"; the private jar stays in memory for the run only.
    void saveCookiesForIncognito(bool incognito);
    void restoreCookiesForIncognito(bool incognito);
    void setUAOnlineMode(unsigned mode);
    static std::string cookieJarPath(bool incognito);

    // ---- scripts ----
    const std::string& JSForWeb() const { return _JSForWeb; }
    const std::string& favIconJSForWeb() const { return _favIconJSForWeb; }
    // The script that adds the ticket script of `address` to the page; empty unless it is http(s).
    static std::string JS12306(const std::string& address);
    std::string JS12306() const;
    // The booking site's two entry addresses (settings "LMTicketSiteEntryHttp" and "LMTicketSiteEntryHttps").
    static std::vector<std::string> ticketSiteEntryPrefixes();
    // Passes the wish on to the address bar; a shown button brings the tip once per run, outside full screen.
    void show12306Button(bool show);
    void show12306ButtonTip();
    bool show12306ButtonTipDue() const { return _show12306ButtonTip; }
    // The video download button for a page (browser/webvideo/LMWebHostVideo.cpp): only the visible page
    // reaches the address bar; a shown button brings its tip once per run, outside full screen.
    void showDownloadButton(bool show, LMWeb& web);
    void showDownloadButtonTipForWeb(LMWeb& web);
    bool showDownloadButtonTip() const { return _showDownloadButtonTip; }
    void setShowDownloadButtonTip(bool tip) { _showDownloadButtonTip = tip; }

    // ---- life cycle ----
    bool applicationStarted() const { return _applicationStarted; }
    void onApplicationStartUp();
    // An address another application opened behind "kesu://": true when taken.
    bool handleOutterUrl(const std::string& url);
    const std::optional<platform::URL>& outterUrl() const { return _outterUrl; }
    void onApplicationBecomeActive();
    void onApplicationResignActive();
    void onMemoryWarning();
    void stopWebVideo();

    // ---- local pages ----
    static platform::URL starterPageUrl();
    static platform::URL incognitoBlankPageUrl();
    // The local file of a built-in address, written from its package template once per run.
    std::optional<platform::URL> localUrlOfOru(const platform::URL& url);
    std::optional<std::string> localPageFilePathForUrl(const std::string& url) const;
    void setLocalPageFilePath(const std::string& name, const std::string& url);
    // The address a person sees for a document: a local page's built-in address in place of its file
    // address (which is never shown, saved or logged); any other address as it is.
    std::string addressShownFor(const std::string& href) const;
    static bool isLocalPage(const std::optional<platform::URL>& url);
    static bool isStarterLocalPage(const std::optional<platform::URL>& url);
    static bool isIncognitoBlankLocalPage(const std::optional<platform::URL>& url);
    static bool isReaderLocalPage(const std::optional<platform::URL>& url);
    static bool isMovieLocalPage(const std::optional<platform::URL>& url);
    static bool isLocalErrorPage(const std::optional<platform::URL>& url);
    // The package texts of the ten local pages, read once into a process-wide cache; the text of one
    // by name (nullopt for a name not cached).
    static void prepareLocalPageCaches();
    static std::optional<std::string> contentOfPage(const std::string& name);
    static const std::vector<std::string>& localPageNames();
    // A page's web view that is no longer wanted: it is kept, stopped, emptied, shrunk to 32 x 32, given the
    // blank page and released kGarbageDelay seconds later, whether or not that page finished loading.
    void addToGabageQueue(LMWeb& web);
    static void loadBlankPage(platform::WebView& webView);
    std::size_t garbageCount() const { return _garbage.size(); }
    static constexpr double kGarbageDelay = 60;
    // The favicon cache file of a page address: one per host (the whole address without one), named by the
    // upper-case MD5 of that key in the favicon folder.
    static std::string faviconPath(const platform::URL& url);

    // ---- history (LMWebHostHistory.cpp) ----
    // Every operation runs on the normal queue of LMQueueServer in the order called; answers come back on the
    // main thread. "history.v1" keeps one row per address and day, "history_collection.v1" one row per
    // address with its visit count.
    void addHistory(const LMHistoryItem& item);
    void updateHistoryTitleByHref(const LMHistoryItem& item);
    void updateHistory(const LMHistoryItem& item);
    void removeHistory(const LMHistoryItem& item);
    // Synchronous (for the queue): the records after `from` and before `to`, newest first; no start is 0,
    // no end the largest single-precision float. Records without a title or an address are left out.
    std::vector<LMHistoryItem> loadHistoryfrom(std::optional<platform::Date> from, std::optional<platform::Date> to);
    void loadHistory(std::weak_ptr<LMWebHostHistoryDelegate> delegate, std::optional<platform::Date> from,
                     std::optional<platform::Date> to);
    // At most five addresses whose title or address holds the text (SQL LIKE, the text as it is), the most
    // visited first, with their favicons.
    void historiesContain(const std::string& key, std::weak_ptr<LMWebHostHistoryDelegate> delegate);
    void purgeHistory();
    void purgeHistoryCollection();
    // History, snapshots, the most-visited list (back to the preset) and the collection, then
    // LMViewControllerDidClearBrowserDataNotification at once.
    void purgeBrowserHistory();
    // The booking site's home address gets its proper title.
    static void checkWhiteListForItem(LMHistoryItem& item);
    static constexpr const char* kTicketSiteHomeAddress = "http://www.12306.cn/";
    static std::string historyDatabasePath();
    static std::string historyCollectionDatabasePath();

    // ---- snapshots (LMWebHostSnapshots.cpp) ----
    // The snapshot file of an address: one trailing "/" dropped, lower-cased, upper-case MD5 + ".jpg".
    static std::string snapshotForUrl(const platform::URL& url);
    // Draws the page at a quarter of its size now and writes the JPEG (quality 0.6) for each address given
    // on the normal queue; nothing for no address.
    void capturePage(LMWeb& web, const std::optional<platform::URL>& url, const std::optional<platform::URL>& href);
    // Writes a snapshot to every path when it is larger than kSnapshotMinimumBytes; whether one was written.
    static bool writeSnapshot(const platform::Data& jpeg, const std::vector<std::string>& paths);
    // Empties the snapshot folder on the normal queue and posts LMWebHostSnapshotPurgedNotification.
    void purgeSnapshot();
    int captureCount() const { return _captureCount; }
    static constexpr double kSnapshotScale = 0.25;
    static constexpr double kSnapshotQuality = 0.6;
    static constexpr std::size_t kSnapshotMinimumBytes = 2048;

    // ---- most-visited list (LMWebHostMostVisit.cpp) ----
    static std::string mostVisitListPath();
    // Ranked entries with their snapshots, hidden ones included; stale snapshot files are deleted after.
    void loadMostVisits(std::weak_ptr<LMWebHostMostVisitDelegate> delegate);
    void hideMostVisitItem(const platform::URL& url);
    void undoHideMostVisitItem(const platform::URL& url);
    void restoreMostVisitItems();
    void purgeMostVisitItems();
    // The preset list when there is no list, and the preset icons as snapshots where none exist. On the
    // caller's thread.
    static void presetDefaultMostUsed();
    static void presetDefaultMostVisit(const std::vector<platform::Value>& entries);
    // A visit started by the user (source not 0) counts towards the list; on the queue.
    static void updateMostVisitedDataForHistoryItem(const LMHistoryItem& item);
    // The list file's entries (empty when missing or unreadable) and its atomic write.
    static std::vector<platform::Value> readMostVisitList();
    static bool writeMostVisitList(const std::vector<platform::Value>& entries);

    // ---- the older application's data (LMWebHostUpgrade.cpp), on the caller's thread ----
    void upgradeData();
    static std::vector<LMHistoryItem> loadOldVersionHistoryData();
    static std::vector<LMHistoryItem> loadOldVersionMostVisitedData();
    static void upgradeMostVisitedData();
    static std::string oldVersionStorePath();

private:
    std::string loadPackageScript(const std::string& name) const;
    // A new page in a new tab placed by the tab rule (shown when asked), before it loads anything.
    std::shared_ptr<LMWeb> newWebInNewTab(const platform::URL& url, bool showImmediately);

    std::vector<std::shared_ptr<LMWeb>> _webs;
    std::map<std::string, std::string> _pagesMap;
    std::string _JSForWeb, _favIconJSForWeb;
    std::optional<platform::URL> _outterUrl;
    std::weak_ptr<LMWeb> _visibleWeb;
    bool _applicationStarted = false;
    bool _show12306ButtonTip = true;
    bool _showDownloadButtonTip = true;
    int _captureCount = 0;
    // The two history databases, opened on first use and kept (LMWebHostHistory.cpp). Queued work holds
    // them, never the registry, so the registry and its web views are never released on the queue.
    struct HistoryDatabases;
    std::shared_ptr<HistoryDatabases> _historyDatabases;
    std::shared_ptr<HistoryDatabases> historyDatabases();
    void importHistoryRecords(std::vector<LMHistoryItem> records);
    static void markMostVisitItemState(const platform::URL& url, bool hide);
    static void copyPresetIcons(const std::vector<platform::Value>& entries);
    mutable std::recursive_mutex _lock;
    bool _observing = false;
    std::optional<platform::Data> _incognitoCookieJar;
    std::vector<std::shared_ptr<platform::WebView>> _garbage;
    std::shared_ptr<platform::WebViewDelegate> _garbageDelegate;
};

}  // namespace browser
