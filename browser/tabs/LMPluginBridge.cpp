/*
 * Gives plug-ins one object through which they act on pages, tabs, bars, menus, settings, history
 * and video search. Most calls go straight to the singleton that owns the state; the bridge itself
 * keeps the reader's server details and the names of loaded plug-ins. Getting the shared instance
 * for the first time also starts it: cache folders are assigned at once and the plug-ins load a
 * moment later on the main run loop. For history and most-visited lists a request passes the
 * bridge along as a weak pointer, and the two loaded-callbacks turn the entries into
 * notifications.
 */
#include "browser/tabs/LMPluginBridge.h"

#include "browser/addressbar/LMSearchEngine.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/settings/LMSettingsViewController.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/LMViewController.h"
#include "browser/quickmenu/LMPluginPath.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/LMPluginVideo.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

// The methods that take a page id share this lookup and test its result, so an id without a page
// ends in no action, false or an empty item.
std::shared_ptr<LMWeb> webWithID(const std::string& id) { return LMWebHost::sharedInstance()->webWithID(id); }

// The length test must come first: for a text shorter than the suffix the unsigned subtraction
// would wrap to a huge position and compare() would throw.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Posts one list in two forms: the typed vector as the notification's object, and plain values
// under "items" in the user info. objectType names the exact vector type, so a receiver can check
// it before casting the object. The vector is shared, so a receiver may keep it after the post has
// returned.
template <class T>
void postItems(const std::shared_ptr<LMPluginBridge>& bridge, const char* name, std::vector<T> items,
               platform::Value plain) {
    platform::Notification n;
    n.name = name;
    n.sender = bridge.get();
    n.object = std::make_shared<std::vector<T>>(std::move(items));
    n.objectType = std::type_index(typeid(std::vector<T>));
    n.userInfo = platform::Value::dictionary({{"items", std::move(plain)}});
    platform::NotificationCenter::defaultCenter()->postNotification(n);
}

}  // namespace

// ---------------------------------------------------------------- LMPluginWebItem

void LMPluginWebItem::back() const { LMPluginBridge::sharedInstance()->back(ID); }
// The item holds copied strings, not the page. Each action looks the page or tab up again by ID,
// so it acts on the present state, and an item kept after its page has gone does nothing.
void LMPluginWebItem::forward() const { LMPluginBridge::sharedInstance()->forward(ID); }
void LMPluginWebItem::refresh() const { LMPluginBridge::sharedInstance()->refresh(ID); }
void LMPluginWebItem::closeTab() const { LMPluginBridge::sharedInstance()->closeTab(ID); }
bool LMPluginWebItem::canGoBack() const { return LMPluginBridge::sharedInstance()->canGoBack(ID); }
bool LMPluginWebItem::isBlank() const { return LMPluginBridge::sharedInstance()->isBlank(ID); }
// Needs private mode to be on now as well as a matching target address. visibleWeb() fills
// targetUrlStr, while webItemWithID() leaves it unset, so the question is meant for items from
// visibleWeb().
bool LMPluginWebItem::isIncognitoBlank() const {
    return LMPluginBridge::sharedInstance()->getIncognito() && endsWith(targetUrlStr, "newincognitotab");
}

// ---------------------------------------------------------------- start and folders

std::shared_ptr<LMPluginBridge> LMPluginBridge::sharedInstance() {
    // start() calls weak_from_this(), which is empty until a shared_ptr owns the object. It
    // therefore runs here, after make_shared, and cannot move into the constructor.
    return platform::Singletons::get<LMPluginBridge>([] {
        auto bridge = std::make_shared<LMPluginBridge>();
        bridge->start();
        return bridge;
    });
}

LMPluginBridge::LMPluginBridge() {
    std::string path = platform::Bundle::mainBundle()->pathForResource("plugin_common_readerInfo", "plist");
    // If the property list cannot be read, the reader's server details keep their default values.
    if (auto info = platform::PropertyList::readDictionaryFile(path)) {
        _readerServerInfo.serverAddress = (*info)["ChannelServerAddress"].stringValue();
        _readerServerInfo.version = (*info)["Version"].stringValue();
        _readerServerInfo.introductionVersion = (*info)["IntroductionVersion"].stringValue();
    }
}

// The cache folders are set before the plug-ins load, so an onLoad can already rely on them. The
// delayed block holds the bridge weakly, so it neither extends its life nor runs on a destroyed
// one. When the first caller is on the main thread, its sharedInstance() call has returned before
// any onLoad runs.
void LMPluginBridge::start() {
    LMPluginStartView::setCachePath(cachePath(LMPluginStartView::name()));
    LMPluginReader::setCachePath(cachePath(LMPluginReader::name()));
    LMPluginLeftPanel::setCachePath(cachePath(LMPluginLeftPanel::name()));
    LMPluginVideo::setCachePath(cachePath(LMPluginVideo::name()));
    std::weak_ptr<LMPluginBridge> weak = weak_from_this();
    platform::RunLoop::main().postAfter(0.1, [weak] {
        if (auto bridge = weak.lock()) bridge->loadAllPlugins();
    });
}

// Plug-ins load in the order of the calls below, and a name enters _loadedPlugins only after its
// onLoad has returned; during onLoad the list holds just the earlier ones.
void LMPluginBridge::loadAllPlugins() {
    auto load = [this](const std::string& name, void (*onLoad)()) {
        onLoad();
        _loadedPlugins.push_back(name);
    };
    load(LMPluginStartView::name(), &LMPluginStartView::onLoad);
    load(LMPluginReader::name(), &LMPluginReader::onLoad);
    load(LMPluginLeftPanel::name(), &LMPluginLeftPanel::onLoad);
    load(LMPluginPath::name(), &LMPluginPath::onLoad);
    load(LMPluginVideo::name(), &LMPluginVideo::onLoad);
}

std::string LMPluginBridge::cachePath() { return LMHelper::sharedInstance()->hiddenCachePath(); }

// The plug-in's own folder under the shared plug-in path, created on the first request so that
// callers need not do it themselves. An existing folder is left as it is.
std::string LMPluginBridge::cachePath(const std::string& pluginName) {
    std::string path = LMHelper::sharedInstance()->pluginPath() + "/" + pluginName;
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
    return path;
}

// Downloads use a folder named "download" beside the plug-in folders, so no plug-in may take that
// name for its own.
std::string LMPluginBridge::downloadPath() { return cachePath("download"); }

// ---------------------------------------------------------------- main view, bars and menus

std::shared_ptr<platform::View> LMPluginBridge::mainView() const { return LMViewController::sharedInstance()->mainView(); }

// Null means a cover is already up, so a non-null result tells the caller that the cover is a new
// one of its own. Use currentCoverView() to reach an existing cover, and removeMainCoverView()
// before asking for another.
std::shared_ptr<LMCoverButton> LMPluginBridge::mainCoverView() {
    auto controller = LMViewController::sharedInstance();
    if (controller->currentLMCoverButton()) return nullptr;
    return controller->coverAllWithButton();
}

std::shared_ptr<LMCoverButton> LMPluginBridge::currentCoverView() const {
    return LMViewController::sharedInstance()->currentLMCoverButton();
}

// Applies only to a cover that is showing; without one the rectangles are dropped, not kept for
// the next cover, so put the cover up first.
void LMPluginBridge::setCoverViewExceptionalRects(const std::vector<std::string>& rects) {
    if (auto cover = currentCoverView()) cover->setHoleRects(rects);
}

void LMPluginBridge::removeMainCoverView() { LMViewController::sharedInstance()->removeCoverButton(); }

bool LMPluginBridge::mainviewIsTopbarHidden() const { return LMViewController::sharedInstance()->isTopbarHidden(); }
void LMPluginBridge::mainviewSetTopbarHidden(bool hidden) { LMViewController::sharedInstance()->setTopbarHidden(hidden); }
bool LMPluginBridge::mainviewIsToolbarHidden() const { return LMViewController::sharedInstance()->isToolbarHidden(); }
void LMPluginBridge::mainviewSetToolbarHidden(bool hidden) { LMViewController::sharedInstance()->setToolbarHidden(hidden); }
bool LMPluginBridge::mainviewIsTabbarHidden() const { return LMViewController::sharedInstance()->isTabbarHidden(); }
void LMPluginBridge::mainviewSetTabbarHidden(bool hidden) { LMViewController::sharedInstance()->setTabbarHidden(hidden); }

void LMPluginBridge::insertToolbarItem(long tag, std::shared_ptr<platform::Image> image,
                                       std::shared_ptr<platform::Image> pressed, std::shared_ptr<platform::Image> disabled,
                                       std::function<void()> action) {
    LMViewController::sharedInstance()->insertToolbarItem(tag, std::move(image), std::move(pressed), std::move(disabled),
                                                          std::move(action));
}

void LMPluginBridge::insertToolbarItem(long tag, std::shared_ptr<platform::View> customView) {
    LMViewController::sharedInstance()->insertToolbarItem(tag, std::move(customView));
}

void LMPluginBridge::insertFavMenuItem(std::shared_ptr<LMFavMenuItem> item) {
    LMViewController::sharedInstance()->insertFavMenuItem(std::move(item));
}

void LMPluginBridge::removeFavMenuItem(const std::string& title) { LMViewController::sharedInstance()->removeFavMenuItem(title); }

// The settings side stores "hidden", hence the inversion. This is the user setting for the menu;
// mainviewIsPathMenuHidden() asks about the menu's own present state.
bool LMPluginBridge::shouldShowPathMenu() const { return !LMPluginPath::sharedInstance()->isSettingPanelPathHidden(); }
bool LMPluginBridge::mainviewIsPathMenuHidden() const { return LMPluginPath::sharedInstance()->isPathMenuHidden(); }
void LMPluginBridge::mainviewSetPathMenuHidden(bool hidden) { LMPluginPath::sharedInstance()->setPathMenuHiden(hidden); }
void LMPluginBridge::mainviewSetPathShowEnable(bool enable) { LMPluginPath::sharedInstance()->setPathShowEnable(enable); }
bool LMPluginBridge::mainviewIsPathShowEnabel() const { return LMPluginPath::sharedInstance()->isPathShowEnable(); }

// Builds a fresh set of enabled flags for the path menu's items from the toolbar bits, the address
// bar's safe state, the visible page and the tab count of the current mode. Nothing is stored, so
// the caller has to ask again after any of these changes.
platform::Value LMPluginBridge::updatePathItemsStatus() {
    auto state = _tagLMWebPageNavigationState::fromBits(LMViewController::sharedInstance()->toolbarState());
    int safe = LMViewHost::sharedInstance()->addressBarSafeState();
    auto visible = visibleWeb();
    bool blank = visible && visible->isBlank();
    bool incognitoBlank = visible && visible->isIncognitoBlank();
    std::size_t tabs = getTabItems(getIncognito()).size();
    bool canForward = state.canForward, canBackward = state.canBackward;
    // With no visible page both blank flags are false, so the page counts as not blank. Home is
    // off when the page can go both back and forward. pathEachTag needs at least three tabs: two
    // give false. pathCloseTag is off in one case alone, a single tab showing a blank page; a
    // single tab with a real page, or two blank ones, can be closed.
    return platform::Value::dictionary({
        {"pathForward", canForward},
        {"pathBack", canBackward},
        {"pathRefresh", static_cast<bool>(state.canRefresh)},
        {"pathBookmark", !blank && !incognitoBlank && safe != 60},
        {"pathHome", !blank && !incognitoBlank && !(canForward && canBackward)},
        {"pathEachTag", tabs > 2},
        {"pathCloseTag", tabs != 1 || !blank},
    });
}

bool LMPluginBridge::allowsRotating() const { return LMSettingManagerLockScreen::sharedInstance()->allowsRotating(); }
int LMPluginBridge::fixedOrientation() const { return LMSettingManagerLockScreen::sharedInstance()->fixedOrientation(); }
void LMPluginBridge::setFixedOrientation(int orientation) {
    LMSettingManagerLockScreen::sharedInstance()->setFixedOrientation(orientation);
}

void LMPluginBridge::addSettingSection(std::shared_ptr<LMSettingsSectionProtocol> section) {
    LMSettingsViewController::addSection(std::move(section));
}

void LMPluginBridge::addGridViewCell(std::shared_ptr<platform::View> cell, unsigned type) {
    LMSettingGridViewManager::sharedInstance()->addGridViewCell(std::move(cell), type);
}

void LMPluginBridge::addGridViewCell(std::shared_ptr<platform::View> cell, unsigned index, unsigned type) {
    LMSettingGridViewManager::sharedInstance()->addGridViewCell(std::move(cell), index, type);
}

std::vector<std::shared_ptr<platform::View>> LMPluginBridge::getAllGridViewCell() const {
    return LMSettingGridViewManager::sharedInstance()->getAllGridViewCell();
}

void LMPluginBridge::popoverFromRect(const platform::Rect& rect, const std::shared_ptr<platform::View>& view) {
    LMSettingGridViewManager::sharedInstance()->popoverFromRect(rect, view);
}

void LMPluginBridge::dismissPopoverAnimated(bool animated) {
    LMSettingGridViewManager::sharedInstance()->dismissPopoverAnimated(animated);
}

std::shared_ptr<platform::View> LMPluginBridge::updatedFixedGridCell(long tag, const std::string& image,
                                                                     const std::string& pressedImage,
                                                                     const std::string& text) {
    return LMSettingGridViewManager::sharedInstance()->updatedFixedGridCell(tag, image, pressedImage, text);
}

// ---------------------------------------------------------------- pages and tabs

std::string LMPluginBridge::openUrlAfterCurrentTab(const platform::URL& url, bool afterCurrentTab) {
    auto host = LMWebHost::sharedInstance();
    // The visible page is passed as the one to open after, or null when the position does not
    // matter. The last argument is the only difference from backgroundOpenUrl(), which passes
    // false. An empty id means no page was opened.
    auto web = host->openNewWeb(url, nullptr, afterCurrentTab ? host->visibleWeb() : nullptr, true);
    return web ? web->ID() : std::string();
}

std::string LMPluginBridge::backgroundOpenUrl(const platform::URL& url, bool afterCurrentTab) {
    auto host = LMWebHost::sharedInstance();
    auto web = host->openNewWeb(url, nullptr, afterCurrentTab ? host->visibleWeb() : nullptr, false);
    return web ? web->ID() : std::string();
}

std::string LMPluginBridge::openUrlInCurrentTab(const platform::URL& url, bool inCurrentTab) {
    auto host = LMWebHost::sharedInstance();
    if (inCurrentTab) {
        auto web = host->visibleWeb();
        // Without a visible page nothing is loaded and the empty id is returned; there is no
        // fallback to a new tab.
        if (!web) return {};
        web->loadUrl(url);
        return web->ID();
    }
    auto web = host->openNewWeb(url, true);
    return web ? web->ID() : std::string();
}

std::string LMPluginBridge::openUrlInCurrentTab(const LMNSURL& url, bool inCurrentTab) {
    // The cast selects the platform::URL overload. Without it the call would resolve to this same
    // method with the same arguments and recurse without end.
    if (!inCurrentTab) return openUrlInCurrentTab(static_cast<const platform::URL&>(url), false);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    if (!web) return {};
    // The LMNSURL is passed on as it is, so loadUrl() is chosen by its full type and not by its
    // base.
    web->loadUrl(url);
    return web->ID();
}

// Null when no page is visible, unlike webItemWithID(), which answers an unknown id with an empty
// item. The target and address-bar addresses are added here because webItemWithID() does not set
// them; each stays unset when the page has none.
std::shared_ptr<LMPluginWebItem> LMPluginBridge::visibleWeb() const {
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    if (!web) return nullptr;
    auto item = std::make_shared<LMPluginWebItem>(webItemWithID(web->ID()));
    if (const auto& target = web->interestedUrl().targetUrl) item->targetUrlStr = target->absoluteString();
    if (const auto& address = web->addressBarURL()) item->addressBarUrlStr = address->absoluteString();
    return item;
}

// Callers recognise an unknown id by the empty ID of the result. The icon and snapshot paths are
// looked up by address, so they are filled only when href parses as a URL.
LMPluginWebItem LMPluginBridge::webItemWithID(const std::string& id) const {
    LMPluginWebItem item;
    auto web = webWithID(id);
    if (!web) return item;
    item.ID = web->ID();
    item.href = web->location().href;
    item.host = web->location().host;
    item.scheme = web->scheme();
    item.title = web->title();
    if (auto url = platform::URL::URLWithString(item.href)) {
        item.iconPath = LMWebHost::faviconPath(*url);
        item.snapshotPath = LMWebHost::snapshotForUrl(*url);
    }
    return item;
}

bool LMPluginBridge::canGoBack(const std::string& id) const {
    auto web = webWithID(id);
    return web && web->canGoBack();
}

void LMPluginBridge::back(const std::string& id) {
    if (auto web = webWithID(id)) web->back();
}

void LMPluginBridge::forward(const std::string& id) {
    if (auto web = webWithID(id)) web->forward();
}

void LMPluginBridge::refresh(const std::string& id) {
    if (auto web = webWithID(id)) web->reload();
}

void LMPluginBridge::stop(const std::string& id) {
    if (auto web = webWithID(id)) web->stop();
}

// False also covers an id without a page, so it does not prove that a page with content exists.
bool LMPluginBridge::isBlank(const std::string& id) const {
    auto web = webWithID(id);
    return web && web->isBlank();
}

void LMPluginBridge::setTabTitle(const std::string& id, const std::string& title) {
    // Titles, showing and closing go through the tab host, whereas back, reload and the like use
    // the page host. An empty id is turned away before the tab lookup, so it can never select a
    // tab.
    if (id.empty()) return;
    if (auto tab = LMTabHost::sharedInstance()->itemWithID(id)) tab->setTitle(title);
}

void LMPluginBridge::showTab(const std::string& id) {
    if (id.empty()) return;
    if (auto tab = LMTabHost::sharedInstance()->itemWithID(id)) LMTabHost::sharedInstance()->showTab(tab);
}

void LMPluginBridge::showTabItem(const std::shared_ptr<LMTabItem>& item) {
    if (item) LMTabHost::sharedInstance()->showTab(item);
}

// Prefers the id of the tab's page and falls back to the tab's own id when it has no page, so a
// tab that is found always gives an id. nullopt means no tab matches the address.
std::optional<std::string> LMPluginBridge::tabWithUrl(const platform::URL& url) const {
    auto tab = LMTabHost::sharedInstance()->itemWithUrl(url);
    if (!tab) return std::nullopt;
    return tab->webID() ? tab->webID() : std::optional<std::string>(tab->ID());
}

std::string LMPluginBridge::addBlankTab() {
    auto host = LMWebHost::sharedInstance();
    auto visible = host->visibleWeb();
    // The kind of tab follows the visible page, not the mode flag of LMIncognitoManager. With no
    // visible page a starter tab is added.
    if (visible && visible->isIncognito())
        LMTabHost::sharedInstance()->addIncognitoBlankTab();
    else
        LMTabHost::sharedInstance()->addStarterTab();
    // Asked again after the tab was added: the id returned is that of whichever page is visible
    // now, or empty if there is none.
    auto shown = host->visibleWeb();
    return shown ? shown->ID() : std::string();
}

void LMPluginBridge::closeTab(const std::string& id) {
    if (id.empty()) return;
    if (auto tab = LMTabHost::sharedInstance()->itemWithID(id)) LMTabHost::sharedInstance()->closeTab(tab);
}

std::shared_ptr<LMTabItem> LMPluginBridge::currentTabItem() const { return LMTabHost::sharedInstance()->currentTabItem(); }

std::shared_ptr<LMTabItem> LMPluginBridge::rightTabItem(const std::shared_ptr<LMTabItem>& item) const {
    return LMTabHost::sharedInstance()->rightTab(item);
}

std::vector<std::shared_ptr<LMTabItem>> LMPluginBridge::getTabItems(bool incognito) const {
    return LMTabHost::sharedInstance()->getTabItems(incognito);
}

bool LMPluginBridge::isReaderTag() const {
    auto tab = currentTabItem();
    // The tab is recognised by its exact title alone, so any other wording, or no current tab,
    // gives false.
    return tab && tab->title() == "精彩内容";
}

// Both names read the same flag of LMIncognitoManager, so they cannot disagree.
bool LMPluginBridge::isIncognito() const { return LMIncognitoManager::sharedInstance()->isPrivacyMode(); }
bool LMPluginBridge::getIncognito() const { return LMIncognitoManager::sharedInstance()->incognito(); }

std::shared_ptr<platform::View> LMPluginBridge::visibleView() const {
    const auto& view = LMViewHost::sharedInstance()->visibleView();
    // The cast serves only as a test: a visible view that is not scrollable is reported as null,
    // and a scrollable one is returned as the plain view.
    return std::dynamic_pointer_cast<LMScrollableViewProtocol>(view) ? view : nullptr;
}

void LMPluginBridge::goHome() { LMPluginStartView::sharedInstance()->goHome(); }

std::string LMPluginBridge::feedbackUrl() { return LMSettingGridViewManager::feedbackUrl(); }

// ---------------------------------------------------------------- plug-in views of local pages

std::shared_ptr<platform::View> LMPluginBridge::readerView(const platform::URL& url, const std::string& tabID) {
    return LMPluginReader::view(url, tabID);
}

std::shared_ptr<platform::View> LMPluginBridge::movieView(const platform::URL& url, const std::string& tabID) {
    return LMPluginVideo::view(url, tabID);
}

std::shared_ptr<platform::View> LMPluginBridge::starterPageView(const platform::URL& url, const std::string& tabID) {
    return LMPluginStartView::view(url, tabID);
}

// The starter page outside any tab: the same view factory is called with the standard starter
// address and an empty tab id.
std::shared_ptr<platform::View> LMPluginBridge::starterPageView() {
    return starterPageView(LMWebHost::starterPageUrl(), std::string());
}

// Both plug-ins are told whichever of them made the view, since the bridge does not track who owns
// it.
void LMPluginBridge::onDetatchPluginView(const std::shared_ptr<platform::View>& view) {
    LMPluginStartView::sharedInstance()->onDetachView(view);
    LMPluginReader::sharedInstance()->onDetachView(view);
}

std::shared_ptr<platform::View> LMPluginBridge::readerStartView() { return LMPluginReader::readerStartView(); }

std::shared_ptr<platform::Image> LMPluginBridge::readerFavIcon(const platform::URL& url) const {
    return LMPluginReader::sharedInstance()->iconForUrl(url);
}

bool LMPluginBridge::hasReaderTabs() const { return LMPluginReader::sharedInstance()->hasReaderContentDisplayed(); }

void LMPluginBridge::onCleanCache() { LMPluginReader::sharedInstance()->clearCache(); }

// ---------------------------------------------------------------- history and most-visited list

void LMPluginBridge::getMostVisitItems() { LMWebHost::sharedInstance()->loadMostVisits(weak_from_this()); }

// The bridge goes along as a weak pointer, so a pending load does not keep it alive. The records
// come back through onHistoryLoaded(), not as a result here.
void LMPluginBridge::getHistoryItemsFrom(std::optional<platform::Date> from, std::optional<platform::Date> to) {
    LMWebHost::sharedInstance()->loadHistory(weak_from_this(), from, to);
}

// Hidden entries are left out of both forms. The two lists grow in the same pass, so position i
// means the same entry in each. The image travels only in the typed list, and "date" is present in
// the plain one only when the entry has a date.
void LMPluginBridge::onMostVisitLoaded(const std::vector<LMMostVisitItem>& entries) {
    std::vector<LMPluginMostVisitItem> items;
    platform::Value plain = platform::Value::array();
    for (const LMMostVisitItem& entry : entries) {
        if (entry.hidden) continue;
        items.push_back({entry.title, entry.href, entry.host, entry.date, entry.imageFilePath, entry.image});
        platform::Value dict = platform::Value::dictionary(
            {{"title", entry.title}, {"href", entry.href}, {"host", entry.host}, {"imageFilePath", entry.imageFilePath}});
        if (entry.date) dict.set("date", *entry.date);
        plain.append(std::move(dict));
    }
    postItems(shared_from_this(), LMPluginBridgeMostVisitItemsNotification, std::move(items), std::move(plain));
}

void LMPluginBridge::onHistoryLoaded(const std::vector<LMHistoryItem>& records) {
    std::vector<LMPluginLefPanelHistory> items;
    platform::Value plain = platform::Value::array();
    for (const LMHistoryItem& record : records) {
        LMPluginLefPanelHistory item;
        item.ID = record.ID;
        item.URL = record.href;
        item.Title = record.title;
        item.CreateDatetime = record.date;
        // An address that does not parse leaves Logo empty, but the record is still delivered.
        if (auto url = platform::URL::URLWithString(record.href)) item.Logo = LMWebHost::faviconPath(*url);
        platform::Value dict =
            platform::Value::dictionary({{"ID", item.ID}, {"URL", item.URL}, {"Title", item.Title}, {"Logo", item.Logo}});
        if (item.CreateDatetime) dict.set("CreateDatetime", *item.CreateDatetime);
        plain.append(std::move(dict));
        // Moved last, because the dictionary above is built from the item's fields and a
        // moved-from item could no longer supply them.
        items.push_back(std::move(item));
    }
    postItems(shared_from_this(), LMPluginBridgeHistoryItemsNotification, std::move(items), std::move(plain));
}

void LMPluginBridge::hideMostVisitItem(const platform::URL& url) { LMWebHost::sharedInstance()->hideMostVisitItem(url); }
void LMPluginBridge::undoHideMostVisitItem(const platform::URL& url) {
    LMWebHost::sharedInstance()->undoHideMostVisitItem(url);
}
void LMPluginBridge::restoreMostVisitItems() { LMWebHost::sharedInstance()->restoreMostVisitItems(); }

void LMPluginBridge::purgeBrowserHistory() { LMSettingManagerHistory::sharedInstance()->clearHistory(); }

std::string LMPluginBridge::getSnapshotImagePathForUrl(const platform::URL& url) const {
    return LMWebHost::snapshotForUrl(url);
}

std::shared_ptr<platform::Image> LMPluginBridge::getFaviconImage(const platform::URL& url) const {
    std::string path = LMWebHost::faviconPath(url);
    // No favicon path means null at once, without trying to open a file of an empty name.
    return path.empty() ? nullptr : platform::Image::imageWithContentsOfFile(path);
}

// ---------------------------------------------------------------- video search

bool LMPluginBridge::vexoEnabled() const { return LMVEXOHelper::sharedInstance()->enableInVideoPage(); }

bool LMPluginBridge::checkVexoLinkStr(const std::string& text) const { return LMVEXOHelper::checkVexoAndPlayForUrlStr(text); }

std::string LMPluginBridge::vexoSearchUrlTemplate() const {
    auto engine = LMSearchEnginesManager::sharedInstance()->engineWithName(kVideoSearchEngineName);
    if (!engine) return {};
    std::string entry = engine->entry();
    // Removes each "%@" placeholder. The search goes on from the same position because erasing
    // pulls the following text into it: "a%@%@b" becomes "a%@b", then "ab". An entry "q=%@&n=5"
    // gives "q=&n=5".
    for (auto at = entry.find("%@"); at != std::string::npos; at = entry.find("%@", at)) entry.erase(at, 2);
    return entry;
}

// Unlike the template above, the engine itself puts the keyword into the address. The result is
// empty when the video engine is not registered or builds no URL for the keyword.
std::string LMPluginBridge::urlForKeyword(const std::string& keyword) const {
    auto engine = LMSearchEnginesManager::sharedInstance()->engineWithName(kVideoSearchEngineName);
    if (!engine) return {};
    auto url = engine->urlForSearchKeyword(keyword);
    return url ? url->absoluteString() : std::string();
}

// ---------------------------------------------------------------- the older application's settings

void LMPluginBridge::upgradeLocalBookmarkFromOldApp() { LMPluginLeftPanel::sharedInstance()->upgradeLocalBookmarkFromOldApp(); }

void LMPluginBridge::upgradePathSettingFromOldVersionApp() {
    LMPluginPath::sharedInstance()->upgradePathSettingFromOldVersionApp();
}

}  // namespace browser
