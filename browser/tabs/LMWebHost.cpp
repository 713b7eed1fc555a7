/*
 * Keeps the list of open pages and connects them with their tabs, their views and the address bar.
 * Opening a page creates it with a web view, adds a tab carrying the page's ID, and only then
 * starts the load. Events come back through the delegate methods: tab events find their tab by
 * that ID, while address bar and tool bar events count only for the visible page. The rest serves
 * the application's life cycle, the generated local pages and the delayed release of discarded web
 * views.
 */
#include "browser/tabs/LMWebHost.h"

#include "platform/foundation/SQLiteDatabase.h"

#include <algorithm>
#include <unordered_set>

#include "browser/bridge/ScriptArguments.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/categories/DigestCategories.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebView.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Compression.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/WebView.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"

namespace browser {

namespace {

constexpr const char* kOruScheme = "Oru";
constexpr const char* kOutterPrefix = "kesu://";

// Only file URLs count, so a web address ending in "localpage_index.html" is not taken for a local
// page. rfind with position 0 tests the start of the name alone, which leaves the extension and
// anything else after the prefix free.
bool lastComponentStartsWith(const std::optional<platform::URL>& url, const char* prefix) {
    return url && url->isFileURL() && url->lastPathComponent().rfind(prefix, 0) == 0;
}

}  // namespace

// Observers are registered here and not in the constructor, because a weak pointer to the host
// exists only once a shared pointer owns it. _observing keeps later calls from registering them
// again.
std::shared_ptr<LMWebHost> LMWebHost::sharedInstance() {
    auto host = platform::Singletons::get<LMWebHost>();
    if (!host->_observing) {
        host->_observing = true;
        // The blocks hold the host weakly, so a registration does not keep it alive. Passing
        // host.get() as the owner lets the destructor remove all three observers in one call.
        std::weak_ptr<LMWebHost> weak = host;
        auto center = platform::NotificationCenter::defaultCenter();
        center->addObserver(
            platform::ApplicationDidBecomeActiveNotification, nullptr,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->onApplicationBecomeActive();
            },
            host.get());
        center->addObserver(
            platform::ApplicationWillResignActiveNotification, nullptr,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->onApplicationResignActive();
            },
            host.get());
        center->addObserver(
            LMPrivacyModeChangedNotification, nullptr,
            [weak](const platform::Notification& n) {
                if (auto self = weak.lock())
                    self->onLMPrivacyModeChangedNotification(n.userInfo[LMPrivacyModeLastIncognitoModeKey].boolValue());
            },
            host.get());
        // A private jar an older run left on disk is deleted unread.
        platform::FileManager::defaultManager()->removeItemAtPath(cookieJarPath(true));
    }
    return host;
}

LMWebHost::LMWebHost() {
    _webs.reserve(16);
    _JSForWeb = loadPackageScript("jstool_js");
    _favIconJSForWeb = loadPackageScript("favicon_js");
}

LMWebHost::~LMWebHost() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

// Finding, reading and unpacking the script are chained through optionals, so a failure at any
// step ends in the same warning and an empty script. The constructor stores that result as it is.
std::string LMWebHost::loadPackageScript(const std::string& name) const {
    std::string path = platform::Bundle::mainBundle()->pathForResource(name, "gz");
    auto packed = path.empty() ? std::nullopt : platform::FileManager::contentsAtPath(path);
    auto text = packed ? platform::Compression::gunzip(*packed) : std::nullopt;
    if (!text) {
        platform::log::warn("LMWebHost: the page script {}.gz is missing or unreadable", name);
        return {};
    }
    return text->toString();
}

// ---------------------------------------------------------------- lookups

std::shared_ptr<LMWeb> LMWebHost::webWithWebView(const std::shared_ptr<LMWebView>& view) const {
    // Without this check a null view would match the first page that has no web view.
    if (!view) return nullptr;
    for (const auto& web : _webs)
        if (web->webView() == view) return web;
    return nullptr;
}

std::shared_ptr<LMWeb> LMWebHost::webWithID(const std::string& id) const {
    for (const auto& web : _webs)
        if (web->ID() == id) return web;
    return nullptr;
}

std::shared_ptr<LMWeb> LMWebHost::webWithURL(const std::optional<platform::URL>& url) const {
    // Pages are tried in the order they were opened and the first match wins. The comparison
    // ignores scheme, letter case and one trailing slash.
    for (const auto& web : _webs)
        if (LMWebHelper::isUrlSameAsUrl(web->interestedUrl().targetUrl, url)) return web;
    return nullptr;
}

std::shared_ptr<LMWeb> LMWebHost::visibleWeb() {
    // The weak pointer is only a cache. Once it is empty or its page is gone, the view host's
    // visible view is matched against the open pages and the answer is stored again, which may be
    // null when that view is not a web view.
    if (auto web = _visibleWeb.lock()) return web;
    auto view = std::dynamic_pointer_cast<LMWebView>(LMViewHost::sharedInstance()->visibleView());
    auto web = webWithWebView(view);
    _visibleWeb = web;
    return web;
}

bool LMWebHost::isWebVisible(const LMWeb* web) {
    auto visible = visibleWeb();
    // The null test matters when no page is visible: two null pointers would otherwise compare
    // equal.
    return web && visible.get() == web;
}

int LMWebHost::addressBarSafeState() const { return LMViewHost::sharedInstance()->addressBarSafeState(); }

// ---------------------------------------------------------------- creating, opening, showing, removing

std::shared_ptr<LMWeb> LMWebHost::newWebForUrl(const std::optional<platform::URL>& url) {
    auto web = LMWeb::create();
    // weak_from_this yields a usable delegate only while a shared pointer owns the host, as it
    // does for the instance from sharedInstance.
    web->setDelegate(weak_from_this());
    web->setWebView(LMViewHost::sharedInstance()->newWebViewForUrl(url));
    _webs.push_back(web);
    return web;
}

// Does not load anything; the callers start the load afterwards. By then the tab exists, so early
// title, favicon and loading events find their item instead of being dropped.
std::shared_ptr<LMWeb> LMWebHost::newWebInNewTab(const platform::URL& url, bool showImmediately) {
    auto web = newWebForUrl(url);
    bool incognito = LMIncognitoManager::sharedInstance()->incognito();
    // Page and tab must carry the same mode, so both take the one value read above.
    web->setIncognito(incognito);
    auto item = LMTabItem::initWithWebID(web->ID());
    item->setIncognito(incognito);
    auto tabs = LMTabHost::sharedInstance();
    tabs->addTab(item, true);
    if (showImmediately) tabs->showTab(item);
    return web;
}

std::shared_ptr<LMWeb> LMWebHost::openNewWeb(const platform::URL& url, const std::shared_ptr<LMWeb>&,
                                             const std::shared_ptr<LMWeb>&, bool showImmediately) {
    auto web = newWebInNewTab(url, showImmediately);
    web->loadUrl(url);
    return web;
}

std::shared_ptr<LMWeb> LMWebHost::openNewWeb(const platform::URL& url, bool showImmediately) {
    return openNewWeb(url, nullptr, nullptr, showImmediately);
}

// Repeats the steps of the platform::URL overload so that loadUrl receives the LMNSURL itself and
// not just its base URL.
std::shared_ptr<LMWeb> LMWebHost::openNewWeb(const LMNSURL& url, bool showImmediately) {
    auto web = newWebInNewTab(url, showImmediately);
    web->loadUrl(url);
    return web;
}

std::shared_ptr<LMWeb> LMWebHost::openIncognitoBlankWeb() { return openNewWeb(incognitoBlankPageUrl()); }

std::shared_ptr<LMWeb> LMWebHost::openNewStarterWeb() {
    // Opened without being shown, so the page is already marked as a starter page and the address
    // bar state is already reset when showTab brings it up.
    auto web = openNewWeb(starterPageUrl(), false);
    web->markAsStarterPage();
    LMViewHost::sharedInstance()->setAddressBarSafeState(kUrlSafeStateNone);
    auto tabs = LMTabHost::sharedInstance();
    tabs->showTab(tabs->itemWithID(web->ID()));
    return web;
}

// Does nothing for a null page or for the one already visible, so onHide and onShow are not
// repeated for an unchanged page.
void LMWebHost::showWeb(const std::shared_ptr<LMWeb>& web) {
    if (!web) return;
    auto old = visibleWeb();
    if (old == web) return;
    if (old) old->onHide();
    // Set before willShow and showView, so an event the page sends during the switch already
    // passes isWebVisible and reaches the address bar and tool bar.
    _visibleWeb = web;
    web->willShow();
    LMViewHost::sharedInstance()->showView(web->webView(), false);
    web->onShow();
}

// Views may be touched on the main thread only. A call from elsewhere is posted there with strong
// references to the host and the page, which keep both alive until the block runs.
void LMWebHost::removeWeb(const std::shared_ptr<LMWeb>& web) {
    if (!web) return;
    if (!platform::RunLoop::isMainThread()) {
        auto self = shared_from_this();
        platform::RunLoop::main().post([self, web] { self->removeWeb(web); });
        return;
    }
    std::lock_guard lock(_lock);
    web->stop();
    LMViewHost::sharedInstance()->removeView(web->webView());
    // Others may still own the page after this. Without a delegate it can no longer change tabs or
    // the address bar.
    web->setDelegate({});
    std::erase(_webs, web);
    // The weak pointer would still lock while someone else holds the page, and visibleWeb would go
    // on returning a removed page.
    if (_visibleWeb.lock() == web) _visibleWeb.reset();
}

// ---------------------------------------------------------------- page events

void LMWebHost::update(LMWeb& web, float loadingProgress) { LMViewHost::sharedInstance()->update(web.ID(), loadingProgress); }

void LMWebHost::lmWebTitleChanged(LMWeb& web, const std::string& title) {
    // A page may have no tab, for example after newWebForUrl alone or once its tab is closed; the
    // event is then ignored.
    if (auto item = LMTabHost::sharedInstance()->itemWithID(web.ID())) item->setTitle(title);
}

void LMWebHost::lmWebLoadingStateChanged(LMWeb& web, bool loading) {
    if (auto item = LMTabHost::sharedInstance()->itemWithID(web.ID())) {
        if (loading)
            item->startLoading();
        else
            item->stopLoading();
    }
}

void LMWebHost::lmWebUrlChanged(LMWeb& web, const std::optional<platform::URL>& url) {
    // A page in the background may redirect or finish loading at any time, and its address must
    // not replace the one the user is looking at.
    if (isWebVisible(&web)) LMViewHost::sharedInstance()->setAddressBarUrl(url);
}

void LMWebHost::lmWebFaviconChanged(LMWeb& web, const std::shared_ptr<platform::Image>& image) {
    if (auto item = LMTabHost::sharedInstance()->itemWithID(web.ID())) item->setLogo(image);
}

// The tool bar and the notification get the same 32 bits. A page that can go back and refresh, but
// neither go forward nor stop, gives 1 + 4 = 5.
void LMWebHost::lmWebNavigationStateChanged(LMWeb& web, _tagLMWebPageNavigationState state) {
    if (!isWebVisible(&web)) return;
    LMViewController::sharedInstance()->setToolbarState(state.bits());
    std::uint32_t bits = state.bits();
    platform::Value::Dictionary info{{LMPluginBridgeLMWebPageNavigationStateKey, platform::Value(platform::Data(&bits, 4))}};
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        LMPluginBridgeLMWebPageNavigationStateChangedNotification, nullptr, platform::Value(info));
}

void LMWebHost::lmWebUrlSecurityCheckingStateChanged(LMWeb& web, int checkingState, int securityState) {
    if (!isWebVisible(&web)) return;
    auto viewHost = LMViewHost::sharedInstance();
    // State 1 starts the checking animation, and 2 stops it and shows the result. Other values
    // change nothing, and securityState is read only in state 2.
    if (checkingState == 1) {
        viewHost->setAddressBarSafeStateCheckingAnimation(true);
    } else if (checkingState == 2) {
        viewHost->setAddressBarSafeStateCheckingAnimation(false);
        viewHost->setAddressBarSafeState(securityState);
    }
}

void LMWebHost::lmWebDoShowBadge(LMWeb& web, unsigned badge) {
    LMTabHost::sharedInstance()->updateTabWithBadge(web.ID(), badge, false);
}

void LMWebHost::lmWebDoIncreaseBadge(LMWeb& web) { LMTabHost::sharedInstance()->updateTabWithBadge(web.ID(), 1, true); }

// ---------------------------------------------------------------- certificate lists

namespace {

// Both sets live as long as the process and only grow here. Reserving 1024 entries avoids
// rehashing until a set grows past that size.
struct TrustLists {
    std::unordered_set<std::string> challenged, certified;
    TrustLists() {
        challenged.reserve(1024);
        certified.reserve(1024);
    }
};

TrustLists& trustLists() {
    static TrustLists lists;
    return lists;
}

// Entries are compared by their exact absolute text, without the normalising that LMWebHelper
// does, so http and https forms of one address are different entries. A missing URL is in neither
// list.
bool listHolds(const std::unordered_set<std::string>& list, const std::optional<platform::URL>& url) {
    return url && list.count(url->absoluteString()) != 0;
}

}  // namespace

void LMWebHost::addChallengedUrl(const platform::URL& url) {
    // The entry goes in before the notification, so an observer that asks isURLMeetChallenge at
    // once sees it. Adding a known address leaves the set as it was but still posts.
    trustLists().challenged.insert(url.absoluteString());
    platform::NotificationCenter::defaultCenter()->postNotificationName(LMWebHostChallengedUrlChangedNotification,
                                                                        sharedInstance());
}

void LMWebHost::addCertifiedUrl(const platform::URL& url) {
    trustLists().certified.insert(url.absoluteString());
    platform::NotificationCenter::defaultCenter()->postNotificationName(LMWebHostCertifiedUrlChangedNotification,
                                                                        sharedInstance());
}

bool LMWebHost::isURLMeetChallenge(const std::optional<platform::URL>& url) {
    return listHolds(trustLists().challenged, url);
}

bool LMWebHost::isURLCertified(const std::optional<platform::URL>& url) {
    return listHolds(trustLists().certified, url);
}

// ---------------------------------------------------------------- scripts

std::string LMWebHost::JS12306(const std::string& address) {
    auto url = platform::URL::URLWithString(address);
    std::string scheme = url ? platform::asciiLower(url->scheme()) : std::string();
    // An address that does not parse has an empty scheme here and gets an empty script, just like
    // one that is neither http nor https.
    if (scheme != "http" && scheme != "https") return {};
    // The address goes into a single-quoted script string.
    std::string quoted;
    for (char c : address) {
        // A bare quote would end the script string early and a backslash would swallow the
        // character after it: "a'b" becomes "a\'b".
        if (c == '\\' || c == '\'') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n' || c == '\r' || c == '<' || c == '>') {
            // A raw line break is not allowed inside a quoted script string. "<" turns into
            // "\x3c", so the text cannot form a closing script tag if the script is placed in a
            // page.
            quoted += platform::stringWithFormat("\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
            quoted += c;
        }
    }
    // The address is passed as an argument, not joined to the format, so percent escapes in it are
    // not read as format directives.
    return platform::stringWithFormat(
        "  function js12306() {\n"
        "    var scriptNode = document.createElement('script');\n"
        "    scriptNode.src='%@';\n"
        "    scriptNode.charset='utf-8';\n"
        "    document.getElementsByTagName('head')[0].appendChild(scriptNode);\n"
        "  }\n"
        "  js12306();\n",
        quoted);
}

std::string LMWebHost::JS12306() const { return JS12306(DataVersionsUpdateManager::sharedInstance()->urlForJS12306()); }

std::vector<std::string> LMWebHost::ticketSiteEntryPrefixes() {
    // Each prefix can be overridden on its own through the user defaults; the built-in address
    // applies when its key is absent.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    return {defaults->stringForKey("LMTicketSiteEntryHttp").value_or("http://www.12306.cn/"),
            defaults->stringForKey("LMTicketSiteEntryHttps").value_or("https://dynamic.12306.cn/")};
}

void LMWebHost::show12306Button(bool show) {
    LMViewHost::sharedInstance()->show12306Button(show);
    if (show) show12306ButtonTip();
}

void LMWebHost::show12306ButtonTip() {
    // Returning before the flag is cleared keeps the tip for a later call, once full screen is
    // left. After it has been shown, the flag stops it from appearing again.
    if (LMViewController::sharedInstance()->isFullScreen()) return;
    if (!_show12306ButtonTip) return;
    LMViewHost::sharedInstance()->show12306ButtonTip();
    _show12306ButtonTip = false;
}

// ---------------------------------------------------------------- life cycle

void LMWebHost::onApplicationStartUp() {
    // From here on handleOutterUrl opens addresses itself instead of leaving them in _outterUrl.
    _applicationStarted = true;
    auto tabs = LMTabHost::sharedInstance();
    tabs->loadLastStartUpTabs();
    std::shared_ptr<LMTabItem> remembered;
    if (_outterUrl) {
        // The address is copied and the member cleared before opening, so it cannot be opened a
        // second time.
        platform::URL url = *_outterUrl;
        _outterUrl.reset();
        openNewWeb(url, true);
        remembered = tabs->currentTabItem();
    }
    tabs->restoreTabs();
    // restoreTabs may select another tab. Showing the remembered one again leaves the user on the
    // page that the other application asked for.
    if (remembered) tabs->showTab(remembered);
    // Reached without a current tab only when nothing was restored or opened, so the window does
    // not start empty.
    if (!tabs->currentTabItem()) tabs->addStarterTab();
}

bool LMWebHost::handleOutterUrl(const std::string& url) {
    std::optional<platform::URL> parsed = platform::URL::URLWithString(url);
    if (!parsed || parsed->scheme() != "kesu") return false;
    platform::log::info("handleOutterUrl:, {}", url);
    // Only the leading "kesu://" goes: an address carrying it elsewhere keeps it.
    std::string rest = url.rfind(kOutterPrefix, 0) == 0 ? url.substr(std::char_traits<char>::length(kOutterPrefix)) : url;
    std::optional<platform::URL> target = platform::URL::URLWithString(rest);
    if (!target) return false;
    // Another application may open web addresses only, never files, local pages or scripts.
    std::string scheme = platform::asciiLower(target->scheme());
    if (target->hasScheme() && scheme != "http" && scheme != "https" && scheme != "ftp") {
        platform::log::warn("handleOutterUrl: refused an address of scheme {}", scheme);
        return false;
    }
    // Before start-up has run, the address waits here for onApplicationStartUp, and a later one
    // replaces it. Afterwards it is taken out and opened at once.
    _outterUrl = target;
    if (_applicationStarted) {
        platform::URL open = *_outterUrl;
        _outterUrl.reset();
        openNewWeb(open, true);
    }
    return true;
}

void LMWebHost::onApplicationBecomeActive() {
    if (auto web = visibleWeb()) web->onShow();
}

void LMWebHost::onApplicationResignActive() {
    // The loop runs over a copy, so a page removed or opened during onHeavyLoad does not
    // invalidate the iteration, and the copied pointers keep the pages alive.
    auto pages = _webs;
    for (const auto& web : pages) web->onHeavyLoad();
}

void LMWebHost::onMemoryWarning() {
    auto sorted = _webs;
    // The tallest pages come first, taking body height as a measure of memory use. Pages of equal
    // height keep their order of opening.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a->htmlBodySize().height > b->htmlBodySize().height;
    });
    auto visible = visibleWeb();
    int released = 0;
    for (const auto& web : sorted) {
        platform::log::info("{}, {}x{}", web->title(), web->htmlBodySize().width, web->htmlBodySize().height);
        // The visible page is left alone and does not use up one of the two releases. With heights
        // 9000, 5000 (visible), 3000 and 1000, the pages of 9000 and 3000 get onMemoryWarning,
        // while all three hidden ones get onHeavyLoad.
        if (web == visible) continue;
        web->onHeavyLoad();
        if (released < 2) {
            web->onMemoryWarning();
            ++released;
        }
    }
}

void LMWebHost::stopWebVideo() {
    for (const auto& web : _webs) web->stopVideo();
}

// ---------------------------------------------------------------- local pages

platform::URL LMWebHost::starterPageUrl() {
    // The result is dereferenced without a test, so the text built here must always parse as a
    // URL.
    return *platform::URL::URLWithString(platform::stringWithFormat("%@://%@", kOruScheme, "newtab"));
}

platform::URL LMWebHost::incognitoBlankPageUrl() {
    return *platform::URL::URLWithString(platform::stringWithFormat("%@://%@", kOruScheme, "newincognitotab"));
}

// Turns an internal address into a file in the cache folder. An address already in _pagesMap is
// answered from there; otherwise the page is generated from its package template, written and
// recorded. An unknown host, a missing template or a failed write gives nullopt.
std::optional<platform::URL> LMWebHost::localUrlOfOru(const platform::URL& url) {
    std::string cache = LMHelper::sharedInstance()->cachePath();
    if (auto known = localPageFilePathForUrl(url.absoluteString()))
        return platform::URL::fileURLWithPath(cache + "/" + *known);
    std::string host = platform::asciiLower(url.host());
    std::string name = host == "newtab" ? "localpage_index" : host == "newincognitotab" ? "localpage_incognito_index" : "";
    if (name.empty()) return std::nullopt;
    std::string templatePath = platform::Bundle::mainBundle()->pathForResource(name, "html");
    auto text = templatePath.empty() ? std::nullopt : platform::FileManager::contentsAtPath(templatePath);
    if (!text) {
        platform::log::warn("LMWebHost: the local page template {} is missing", name);
        return std::nullopt;
    }
    // The template text itself is the format string, so a percent sign in it is read as a
    // directive. The address is escaped because it lands inside a script of the page.
    std::string page = platform::stringWithFormat(text->toString(), escapedForInlineScript(url.absoluteString()));
    std::string file = platform::stringWithFormat("%@.html", name);
    if (!platform::FileManager::writeToFile(platform::Data::fromString(page), cache + "/" + file, true)) {
        platform::log::warn("LMWebHost: cannot write the local page {}", file);
        return std::nullopt;
    }
    // Recorded only after the write has succeeded, so a failed attempt is made again on the next
    // request.
    setLocalPageFilePath(file, url.absoluteString());
    return platform::URL::fileURLWithPath(cache + "/" + file);
}

std::optional<std::string> LMWebHost::localPageFilePathForUrl(const std::string& url) const {
    auto it = _pagesMap.find(url);
    if (it == _pagesMap.end()) return std::nullopt;
    return it->second;
}

void LMWebHost::setLocalPageFilePath(const std::string& name, const std::string& url) {
    // Empty names and addresses are ignored, and an existing entry for the address is replaced.
    if (!name.empty() && !url.empty()) _pagesMap[url] = name;
}

std::string LMWebHost::addressShownFor(const std::string& href) const {
    auto url = platform::URL::URLWithString(href);
    if (!isLocalPage(url)) return href;
    std::string name = url->lastPathComponent();
    // The map is keyed by address, so finding a file means walking it. Only file names are
    // compared, and the first entry with that name wins.
    for (const auto& [address, file] : _pagesMap)
        if (file == name) return address;
    // Covers pages with no entry in the map, such as a starter page loaded straight from the
    // package. Other local pages show their bare file name.
    if (isStarterLocalPage(url)) return starterPageUrl().absoluteString();
    if (isIncognitoBlankLocalPage(url)) return incognitoBlankPageUrl().absoluteString();
    return name;
}

bool LMWebHost::isLocalPage(const std::optional<platform::URL>& url) { return lastComponentStartsWith(url, "localpage_"); }
bool LMWebHost::isStarterLocalPage(const std::optional<platform::URL>& url) {
    return lastComponentStartsWith(url, "localpage_index");
}
bool LMWebHost::isIncognitoBlankLocalPage(const std::optional<platform::URL>& url) {
    // The starter and incognito prefixes part after "localpage_in", with "d" against "c", so no
    // file name matches both tests.
    return lastComponentStartsWith(url, "localpage_incognito_index");
}
bool LMWebHost::isReaderLocalPage(const std::optional<platform::URL>& url) {
    return lastComponentStartsWith(url, "localpage_reader");
}
bool LMWebHost::isMovieLocalPage(const std::optional<platform::URL>& url) {
    return lastComponentStartsWith(url, "localpage_movie");
}
bool LMWebHost::isLocalErrorPage(const std::optional<platform::URL>& url) {
    for (const char* name : {"localpage_server_not_found", "localpage_request_time_out", "localpage_internet_offline",
                             "localpage_connection_lost"})
        if (lastComponentStartsWith(url, name)) return true;
    return false;
}

namespace {

// Holds page texts under their names without ".html". prepareLocalPageCaches fills it and
// contentOfPage reads it.
std::map<std::string, std::string>& localPageTexts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

// The delegate of discarded web views: it only notes how their blank page went.
class GarbageWebViewDelegate : public platform::WebViewDelegate {
public:
    void webViewDidFinishLoad(platform::WebView&) override {
        platform::log::info("GabageCollection webViewDidFinishLoad!!!!");
    }
    void webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) override {
        platform::log::info("GabageCollection didFailLoadWithError!!!!");
    }
};

}  // namespace

const std::vector<std::string>& LMWebHost::localPageNames() {
    static const std::vector<std::string> names{
        "localpage_index",           "localpage_incognito_index",  "localpage_reader",
        "localpage_movie",           "localpage_blank",            "localpage_server_not_found",
        "localpage_request_time_out", "localpage_connection_lost", "localpage_internet_offline",
        "localpage_unable_to_show_webpage"};
    return names;
}

void LMWebHost::prepareLocalPageCaches() {
    static bool prepared = false;
    if (prepared) return;
    // Set before reading, so a page missing from the package is reported once and not looked for
    // again.
    prepared = true;
    std::string folder = platform::Bundle::mainBundle()->bundlePath();
    for (const std::string& name : localPageNames()) {
        std::optional<platform::Data> text = platform::FileManager::contentsAtPath(folder + "/" + name + ".html");
        if (text)
            localPageTexts()[name] = text->toString();
        else
            platform::log::warn("LMWebHost: the local page {} is missing from the package", name);
    }
}

// Gives nullopt for an unknown name, for a page that was missing, and for every name until
// prepareLocalPageCaches has run.
std::optional<std::string> LMWebHost::contentOfPage(const std::string& name) {
    auto it = localPageTexts().find(name);
    if (it == localPageTexts().end()) return std::nullopt;
    return it->second;
}

void LMWebHost::loadBlankPage(platform::WebView& webView) {
    std::string path = platform::Bundle::mainBundle()->pathForResource("localpage_index", "html");
    if (path.empty()) return;
    // The file URL's text without its leading "file:" names the page for the web view.
    std::string address = platform::URL::fileURLWithPath(path).absoluteString().substr(5);
    webView.loadRequest(platform::URLRequest(address));
}

// Retires a page's web view without destroying it at once. The queue keeps it alive for
// kGarbageDelay while its load is stopped, its document emptied, its frame shrunk and a blank page
// loaded in place of the old content.
void LMWebHost::addToGabageQueue(LMWeb& web) {
    auto view = web.uiWebView();
    if (!view) return;
    std::shared_ptr<platform::WebView> kept = view;
    _garbage.push_back(kept);
    kept->stopLoading();
    kept->stringByEvaluatingJavaScriptFromString("document.head.innerHTML=\"\";document.body.innerHTML=\"\";");
    kept->setFrame(platform::Rect(0, 0, 32, 32));
    // One delegate serves all discarded views. It is installed before the blank page loads, so the
    // outcome of that load goes to the log and not to the page.
    if (!_garbageDelegate) _garbageDelegate = std::make_shared<GarbageWebViewDelegate>();
    kept->setDelegate(_garbageDelegate);
    view->setLmUIWebViewDelegate({});  // the page no longer hears of this view's loads
    loadBlankPage(*kept);
    std::weak_ptr<LMWebHost> weak = weak_from_this();
    // The raw pointer is only compared, never dereferenced. The queue owns the view until this
    // block erases it, so the address cannot pass to another view in the meantime. If the host is
    // gone, there is nothing left to do.
    platform::RunLoop::main().postAfter(kGarbageDelay, [weak, raw = kept.get()] {
        auto self = weak.lock();
        if (!self) return;
        auto& list = self->_garbage;
        auto it = std::find_if(list.begin(), list.end(), [raw](const auto& v) { return v.get() == raw; });
        // Erases one entry per timer, so a view queued twice stays until its second timer fires.
        if (it != list.end()) list.erase(it);
    });
}

// Returns an empty path when no icon can be stored: for a web address without a host or for a
// scheme outside the five handled here.
std::string LMWebHost::faviconPath(const platform::URL& url) {
    // Schemes are compared exactly: web pages share one file per host, reader and file pages have their own.
    std::string scheme = url.scheme();
    std::string key;
    if (scheme == "ftp" || scheme == "http" || scheme == "https") {
        if (url.host().empty()) return {};
        key = platform::asciiLower(url.host());
    } else if (scheme == "reader" || scheme == "file") {
        key = url.absoluteString();
    } else {
        return {};
    }
    // Hashing gives a name fit for a file, which an absolute URL with its slashes would not be.
    return LMHelper::sharedInstance()->favIconPath() + "/" + StringMD5::md5String(key);
}

}  // namespace browser
