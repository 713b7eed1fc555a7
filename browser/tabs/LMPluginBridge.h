#pragma once
// The plug-in host: the one door through which the built-in plug-ins (start page, reader, left panel,
// path menu, video channel page) reach the browser. It gives them their cache folders at once and their
// `onLoad` 0.1 s later, forwards bar, cover, menu, settings and grid requests to the root view controller
// and the settings, opens and drives pages and tabs by page id, asks the plug-ins for the views of local
// pages, and answers history and most-visited requests with notifications carrying plug-in items.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/tabs/LMReaderServerInfo.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/URL.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

namespace platform {
class Image;
class View;
}  // namespace platform

namespace browser {

class LMCoverButton;
class LMNSURL;
class LMSettingsSectionProtocol;
class LMTabItem;
struct LMFavMenuItem;

// Answers of getMostVisitItems and getHistoryItemsFrom: the bridge is the sender, the items
// (std::vector<LMPluginMostVisitItem> / std::vector<LMPluginLefPanelHistory>) the posted object, and the
// user info's "items" the same entries as plain dictionaries.
inline constexpr const char* LMPluginBridgeMostVisitItemsNotification = "LMPluginBridgeMostVisitItemsNotification";
inline constexpr const char* LMPluginBridgeHistoryItemsNotification = "LMPluginBridgeHistoryItemsNotification";

// A snapshot of one page for plug-ins; its operations act on the live page with that id.
struct LMPluginWebItem {
    std::string ID, title, href, host, iconPath, snapshotPath, scheme;
    std::string targetUrlStr;      // only for the visible page
    std::string addressBarUrlStr;  // only for the visible page
    void back() const;
    void forward() const;
    void refresh() const;
    void closeTab() const;
    bool canGoBack() const;
    bool isBlank() const;
    // A private blank page: private mode and a target address ending in "newincognitotab".
    bool isIncognitoBlank() const;
};

class LMPluginBridge : public LMWebHostHistoryDelegate,
                       public LMWebHostMostVisitDelegate,
                       public std::enable_shared_from_this<LMPluginBridge> {
public:
    static std::shared_ptr<LMPluginBridge> sharedInstance();

    // ---- start and folders ----
    // Sends onLoad to the plug-ins: start page, reader, left panel, path menu, video channel page.
    void loadAllPlugins();
    // The plug-in names in the order they got onLoad.
    const std::vector<std::string>& loadedPlugins() const { return _loadedPlugins; }
    static std::string cachePath();
    // The plug-ins folder followed by the name, made with intermediate folders when missing.
    static std::string cachePath(const std::string& pluginName);
    static std::string downloadPath();
    const LMReaderServerInfo& readerServerInfo() const { return _readerServerInfo; }
    void setReaderServerInfo(LMReaderServerInfo info) { _readerServerInfo = std::move(info); }
    double clientTime = 0, serverTimeOffset = 0;
    int retryCount = 0;
    int maxRetryCount() const { return 3; }

    // ---- main view, bars and menus ----
    std::shared_ptr<platform::View> mainView() const;
    // The cover button laid over the main view; nullptr while one is already shown.
    std::shared_ptr<LMCoverButton> mainCoverView();
    std::shared_ptr<LMCoverButton> currentCoverView() const;
    // Hole rectangles in the textual form "{{x, y}, {w, h}}".
    void setCoverViewExceptionalRects(const std::vector<std::string>& rects);
    void removeMainCoverView();
    bool mainviewIsTopbarHidden() const;
    void mainviewSetTopbarHidden(bool hidden);
    bool mainviewIsToolbarHidden() const;
    void mainviewSetToolbarHidden(bool hidden);
    bool mainviewIsTabbarHidden() const;
    void mainviewSetTabbarHidden(bool hidden);
    bool mainviewIsFullScreen() const { return mainviewIsTopbarHidden(); }
    void mainviewSetFullScreen(bool fullScreen) { mainviewSetTopbarHidden(fullScreen); }
    void insertToolbarItem(long tag, std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> pressed,
                           std::shared_ptr<platform::Image> disabled, std::function<void()> action);
    void insertToolbarItem(long tag, std::shared_ptr<platform::View> customView);
    void insertFavMenuItem(std::shared_ptr<LMFavMenuItem> item);
    void removeFavMenuItem(const std::string& title);
    bool showStartupWizard() const { return false; }
    // The path menu (the path-menu plug-in).
    bool shouldShowPathMenu() const;
    bool mainviewIsPathMenuHidden() const;
    void mainviewSetPathMenuHidden(bool hidden);
    void mainviewSetPathShowEnable(bool enable);
    bool mainviewIsPathShowEnabel() const;
    // The path menu's button states: pathForward, pathBack, pathRefresh, pathBookmark, pathHome,
    // pathEachTag, pathCloseTag.
    platform::Value updatePathItemsStatus();
    // The browser's rotation lock (the lock-screen setting).
    bool allowsRotating() const;
    int fixedOrientation() const;
    void setFixedOrientation(int orientation);
    // Settings sections and the "more" grid.
    void addSettingSection(std::shared_ptr<LMSettingsSectionProtocol> section);
    void addGridViewCell(std::shared_ptr<platform::View> cell, unsigned type);
    void addGridViewCell(std::shared_ptr<platform::View> cell, unsigned index, unsigned type);
    std::vector<std::shared_ptr<platform::View>> getAllGridViewCell() const;
    void popoverFromRect(const platform::Rect& rect, const std::shared_ptr<platform::View>& view);
    void dismissPopoverAnimated(bool animated);
    std::shared_ptr<platform::View> updatedFixedGridCell(long tag, const std::string& image,
                                                         const std::string& pressedImage, const std::string& text);

    // ---- pages and tabs (by page id) ----
    std::string openUrlAfterCurrentTab(const platform::URL& url, bool afterCurrentTab);
    std::string backgroundOpenUrl(const platform::URL& url, bool afterCurrentTab);
    // YES: the visible page loads the address; NO: a new page shown at once.
    std::string openUrlInCurrentTab(const platform::URL& url, bool inCurrentTab);
    // The same for an address that carries its source tag, which the visible page keeps for its records.
    std::string openUrlInCurrentTab(const LMNSURL& url, bool inCurrentTab);
    std::shared_ptr<LMPluginWebItem> visibleWeb() const;
    // Empty fields when no page has the id.
    LMPluginWebItem webItemWithID(const std::string& id) const;
    bool canGoBack(const std::string& id) const;
    void back(const std::string& id);
    void forward(const std::string& id);
    void refresh(const std::string& id);
    void stop(const std::string& id);
    bool isBlank(const std::string& id) const;
    void setTabTitle(const std::string& id, const std::string& title);
    void showTab(const std::string& id);
    void showTabItem(const std::shared_ptr<LMTabItem>& item);
    std::optional<std::string> tabWithUrl(const platform::URL& url) const;
    // A private blank tab when a private page is shown, else a starter tab; the shown page's id.
    std::string addBlankTab();
    void closeTab(const std::string& id);
    std::shared_ptr<LMTabItem> currentTabItem() const;
    std::shared_ptr<LMTabItem> rightTabItem(const std::shared_ptr<LMTabItem>& item) const;
    std::vector<std::shared_ptr<LMTabItem>> getTabItems(bool incognito) const;
    // Whether the current tab is the reader's ("精彩内容").
    bool isReaderTag() const;
    bool isIncognito() const;
    bool getIncognito() const;
    std::shared_ptr<platform::View> visibleView() const;
    void goToHome() { goHome(); }
    void goHome();
    static std::string feedbackUrl();

    // ---- plug-in views of local pages ----
    std::shared_ptr<platform::View> readerView(const platform::URL& url, const std::string& tabID);
    std::shared_ptr<platform::View> movieView(const platform::URL& url, const std::string& tabID);
    std::shared_ptr<platform::View> starterPageView(const platform::URL& url, const std::string& tabID);
    std::shared_ptr<platform::View> starterPageView();
    // A page dropped a plug-in view: the start page, then the reader, hear of it.
    void onDetatchPluginView(const std::shared_ptr<platform::View>& view);
    std::shared_ptr<platform::View> readerStartView();
    std::shared_ptr<platform::Image> readerFavIcon(const platform::URL& url) const;
    bool hasReaderTabs() const;
    void onCleanCache();

    // ---- history and most-visited list ----
    void getMostVisitItems();
    void getHistoryItemsFrom(std::optional<platform::Date> from, std::optional<platform::Date> to);
    void onMostVisitLoaded(const std::vector<LMMostVisitItem>& items) override;
    void onHistoryLoaded(const std::vector<LMHistoryItem>& items) override;
    void hideMostVisitItem(const platform::URL& url);
    void undoHideMostVisitItem(const platform::URL& url);
    void restoreMostVisitItems();
    // The settings screen's clearing: history, snapshots, most-visited list, closed tabs.
    void purgeBrowserHistory();
    std::string getSnapshotImagePathForUrl(const platform::URL& url) const;
    std::shared_ptr<platform::Image> getFaviconImage(const platform::URL& url) const;

    // ---- video search ----
    bool vexoEnabled() const;
    static std::string vexoName() { return "维索搜索（搜索结果页面由维索提供）"; }
    bool checkVexoLinkStr(const std::string& text) const;
    // The video search engine's entry without its "%@"; empty when there is no such engine.
    std::string vexoSearchUrlTemplate() const;
    // Empty when there is no such engine or the keyword makes no address.
    std::string urlForKeyword(const std::string& keyword) const;
    static constexpr const char* kVideoSearchEngineName = "维索搜索";

    // ---- the older application's settings ----
    void upgradeLocalBookmarkFromOldApp();
    void upgradePathSettingFromOldVersionApp();

    LMPluginBridge();

private:
    void start();
    LMReaderServerInfo _readerServerInfo;
    std::vector<std::string> _loadedPlugins;
};

}  // namespace browser
