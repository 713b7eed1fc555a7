#pragma once
// The component's own browser screen: one web view that fills the screen, the bar controls of a tool-bar
// item, an offline page over the web view while the network is unusable, and a load status with four
// counters that follow every page load. Video-component links found in a request's address or in a loaded
// page go to the player factory, and the player screen is pushed onto the browser's navigation controller;
// content the web view cannot show is played when the download model knows it, else offered for download.
// The commands (typed addresses, searches, bar buttons, page menu, account sheet, bookmark and search
// choices) are members too. The phone and tablet forms supply the bars, lists, popovers and button states.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/web/WebView.h"
#include "vexo/browser/RecentSearchesController.h"
#include "vexo/browser/VXAddBookmarkViewController.h"
#include "vexo/browser/VXBrowseHistoryViewController.h"
#include "vexo/browser/VXIEToolBarItem.h"
#include "vexo/browser/VXWebBookmarkViewController.h"
#include "vexo/player/VXPlayerMediaRecordsViewController.h"
#include "vexo/uikit/VXViewController.h"

namespace kit {
class ProgressOverlay;
}

namespace platform {
class ImageView;
class NavigationController;
class Timer;
}  // namespace platform

namespace vexo {

class VexoNet;

// Load status of the browser.
enum VXBrowserStatus : std::uint32_t {
    WEB_BROWSER_STATUS_IDLE = 0,
    WEB_BROWSER_STATUS_USER_REQUEST = 1,
    WEB_BROWSER_STATUS_REQUESTING = 2,
    WEB_BROWSER_STATUS_PLAYING = 3,
    WEB_BROWSER_STATUS_ERROR = 4,
};

// Addresses and keys of the maker's search services, kept as user-defaults settings so that they can be
// pointed elsewhere; each reads its default when the key is unset or empty.
struct VXBrowserSettings {
    static constexpr const char* kSearchSiteKey = "VXBrowserSearchSiteUrl";
    static constexpr const char* kSearchTemplateKey = "VXBrowserSearchTemplate";
    static constexpr const char* kGBEngineKeysKey = "VXBrowserGB2312EngineKeys";
    static constexpr const char* kDefaultSearchSite = "http://so.vexo.kesu.com/";
    static constexpr const char* kDefaultSearchTemplate = "http://tj.vexo.kesu.com/search.php?keyword=%@";
    static constexpr const char* kDefaultGBEngineKey1 = "vexo";
    static constexpr const char* kDefaultGBEngineKey2 = "gbso";

    // The search site's root address, whose cookies "slink" and "s_engine" choose how searches are built.
    static std::string searchSiteUrl();
    // The search address used without those cookies; its single "%@" takes the GB2312-escaped keyword.
    static std::string searchTemplate();
    // The engine keys whose keyword is escaped in GB2312 (an array of two texts in the setting).
    static std::vector<std::string> gb2312EngineKeys();
    // The home address when the member set none.
    static std::string defaultHomeUrl();
};

class VXBrowserViewController : public VXViewController,
                                public platform::WebViewDelegate,
                                public VXIEToolBarItemDelegate,
                                public VXBrowseHistoryViewControllerDelegate,
                                public platform::AlertViewDelegate,
                                public platform::ActionSheetDelegate,
                                public VXWebBookmarkViewControllerDelegate,
                                public VXAddBookmarkViewControllerDelegate,
                                public RecentSearchesDelegate {
public:
    // The player factory the browser uses (the component's own unless replaced); answers a screen to push
    // or nothing.
    using PlayerFactory = std::function<std::shared_ptr<platform::ViewController>(
        const std::vector<VXPlayEntry>& entries, std::uint32_t index)>;
    static void setPlayerFactory(PlayerFactory factory);
    // The screen the download-manager button presents inside a navigation controller (nothing when unset).
    using ScreenFactory = std::function<std::shared_ptr<platform::ViewController>()>;
    static void setDownloadScreenFactory(ScreenFactory factory);
    // The settings screen the setup button presents (the component's own unless replaced).
    static void setSetupScreenFactory(ScreenFactory factory);

    // The address of the first appearance in the process (kept once; an empty text is ignored).
    static void setOutOpenURL(const std::optional<std::string>& url);
    // The current address; nothing while no browser is on screen.
    static std::optional<std::string> currentUrl();
    static std::optional<std::string> lastRequestUrl();

    VXBrowserViewController();
    ~VXBrowserViewController() override;

    // ---- life ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation to,
                                                   double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // ---- what the forms supply ----
    virtual std::shared_ptr<VXIEToolBarItem> barItems() { return nullptr; }
    virtual std::shared_ptr<platform::View> moreButtonsView() { return nullptr; }
    virtual void synButtonsStatus(unsigned /*mask*/) {}
    virtual void dismissViewController() {}
    virtual void showActionSheet() {}
    virtual void showBookmarks() {}
    virtual void showAddBookmark() {}
    virtual void showMoreButtons() {}
    virtual void lockPortrait() {}
    virtual void showBrowseHistory() {}
    virtual void showSearchHistory() {}
    virtual void vipLogin() {}
    virtual void dissMoreButton() {}

    // ---- bars ----
    void setupNaviBarWithType(VXNaviBarType type);
    void setupNaviBarAndStatusBar();
    virtual void hidePopview();
    void setTextFieldURL(const std::optional<std::string>& url);

    // ---- loading and playing ----
    void loadUrl(const std::string& url);
    virtual void playVexoUrls(const std::vector<VXPlayEntry>& urls, std::uint32_t index);
    void processUserClickStatus();
    unsigned networkReachableStatus() const;
    void showNetUnvailableMessage();
    // Removes the offline page when it is up.
    void removeNetUnvailableMessage();
    // Reachability 0 puts the offline page up and answers false; otherwise the page goes and true.
    bool checkReachability();
    bool alterUserDownloadFile(const std::optional<std::string>& url);
    bool IsNeedAlterUser(int errorCode, const std::string& url);
    // The video-component link an address stands for, without fetching anything.
    static std::optional<std::string> vexoLinkForURL(const std::string& url);
    void openURL(const std::optional<std::string>& url);
    void closeVideoFinished();
    void p2pInitFished();
    void waitForEngineThenLoad(std::shared_ptr<VexoNet> net);
    // One look of the engine wait, on the background queue; the next is posted a second later.
    static void lookForEngine(std::weak_ptr<VXBrowserViewController> weak, std::shared_ptr<VexoNet> net,
                              std::shared_ptr<std::atomic<bool>> started);
    void playNScreenStatus();
    void notifyLoginStatusChanged(const platform::Value& object);

    // ---- commands ----
    virtual void webViewGoBack();
    virtual void webViewGoForward();
    virtual void webViewReload();
    virtual void webViewStop();
    virtual void goHome();
    void browserDownload();
    void browserSetup();
    std::shared_ptr<platform::NavigationController> addBookmarkNaviContoller();
    static std::string searchURL4Keyword(const std::string& keyword);
    // Whether an address may become the home address: longer than 7 characters and not "about:blank".
    static bool canBeHomeUrl(const std::string& url);
    // The keyword of a search text: blanks and ideographic blanks become single blanks.
    static std::string keywordForSearchText(const std::string& text);

    // ---- delegates ----
    bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                           platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    void toolbarItemButtonAction(VXIEToolBarItem& item, long tag) override;
    // The tag dispatch, also reached without a tool-bar item (the tablet's curved menu).
    virtual void buttonAction(long tag);

    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Utf16Range range,
                                                const std::string& text) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
    void searchBarTextDidEndEditing(platform::SearchBar& bar) override;
    bool searchBarShouldEndEditing(platform::SearchBar&) override { return true; }
    void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
    void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;

    void browseHistoryViewControllerDidSelectedURL(VXBrowseHistoryViewController& controller,
                                                   const std::string& url) override;
    void recentSearchesControllerDidSelectString(RecentSearchesController& controller,
                                                 const std::string& text) override;
    void didSelectUrl(const std::string& url) override;
    void addBookmarkViewControllerSaveSuccess(bool success) override;
    void addBookmarkViewControllerDidCancel() override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, long buttonIndex) override;

    // ---- state ----
    const std::shared_ptr<platform::WebView>& webView() const { return _webView; }
    std::uint32_t m_nBrowserStatus = WEB_BROWSER_STATUS_IDLE;
    std::int32_t m_nShouldStartLoadCount = 0;
    std::int32_t m_nDidStartLoadCount = 0;
    std::int32_t m_nDidFinishLoadCount = 0;
    std::int32_t m_nDidFailLoadCount = 0;
    bool bWebviewGoBack() const { return _bWebviewGoBack; }
    bool bP2PInitFinished() const { return *_bP2PInitFinished; }
    VXNaviBarType naviBarType() const { return _naviBarType; }
    const std::vector<std::string>& historyRequestUrlAddress() const { return _historyRequestUrlAddress; }
    const std::shared_ptr<platform::View>& offlinePage() const { return netUnavailableViewBgView; }
    const std::shared_ptr<kit::ProgressOverlay>& progressHUD() const { return _progressHUD; }
    const std::shared_ptr<platform::Timer>& loadUrlTimeoutTimer() const { return _loadUrlTimeoutTimer; }
    const std::optional<std::string>& userInputUseAsDelayAlter() const { return strUserInputUseAsDelayAlter; }
    // The download confirmation on show, if any.
    std::shared_ptr<platform::AlertView> downloadAlert() const { return _downloadAlert.lock(); }
    // The player screen the browser pushed last, while it lives.
    std::shared_ptr<platform::ViewController> pushedPlayer() const { return _pushedPlayer.lock(); }
    const std::shared_ptr<RecentSearchesController>& recentSearchController() const {
        return _recentSearchController;
    }
    const std::shared_ptr<VXAddBookmarkViewController>& addBookmarkViewContoller() const {
        return _addBookmarkViewContoller;
    }
    // The address field's text (nothing before the bar is laid out).
    std::optional<std::string> addressText() const;
    // Whether the top screen of the navigation controller is a player screen.
    bool topIsPlayer() const;

protected:
    // Hands the loaded page to the link detector; its links come back to playVexoUrls on the main loop.
    virtual void detectLinksInPage(const std::string& html, const std::string& url, unsigned encoding);
    void loadAddressFieldText();
    void playOne(const std::string& link);
    void observeNotifications(bool withScreenStatus);
    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::weak_ptr<T>(std::dynamic_pointer_cast<T>(shared_from_this()));
    }
    std::shared_ptr<VXBrowserViewController> self() {
        return std::static_pointer_cast<VXBrowserViewController>(shared_from_this());
    }

    std::shared_ptr<platform::WebView> _webView;
    std::shared_ptr<VXBrowseHistoryViewController> _browseHistoryViewController;
    std::shared_ptr<kit::ProgressOverlay> _progressHUD;
    std::shared_ptr<platform::ImageView> netUnavailableImageView;
    std::shared_ptr<platform::View> netUnavailableViewBgView;
    std::shared_ptr<RecentSearchesController> _recentSearchController;
    std::shared_ptr<VXAddBookmarkViewController> _addBookmarkViewContoller;
    // Set on the main thread, read by the engine wait on a background queue.
    std::shared_ptr<std::atomic<bool>> _bP2PInitFinished = std::make_shared<std::atomic<bool>>(false);
    bool _bWebviewGoBack = false;
    VXNaviBarType _naviBarType = 0;
    std::vector<std::string> _historyRequestUrlAddress;
    std::optional<std::string> strUserInputUseAsDelayAlter;
    std::shared_ptr<platform::Timer> _loadUrlTimeoutTimer;
    std::weak_ptr<platform::AlertView> _downloadAlert;
    std::weak_ptr<platform::ViewController> _pushedPlayer;

private:
    void removeObservations();
    std::vector<platform::NotificationCenter::Token> _tokens;
    platform::NotificationCenter::Token _p2pToken = 0;
    platform::NotificationCenter::Token _closeToken = 0;
    bool _observesScreenStatus = false;
};

}  // namespace vexo
