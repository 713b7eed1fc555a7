/*
 * Finds video links in texts and web pages, hands them to the component's player and tidies up
 * when the player closes. Navigations, texts and page scans end in playWithVexoArray, which
 * presents the screen; finds made on a worker thread get there through the main operation queue.
 * _playing and _enabled gate these paths and are checked again at the end, since a queued request
 * can outlive the state it was made in. Closing runs dismissPlayer, then doAfterClosePlayer, then
 * a clean-up thread. The settings come from a working copy on disk that the package or an update
 * may replace.
 */
#include "browser/webvideo/LMVEXOHelper.h"

#include <algorithm>
#include <set>

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Compression.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "vexo/app/VexoApp.h"
#include "vexo/app/VexoLinkDetector.h"
#include "vexo/app/VexoPlayerDelegate.h"

namespace browser {

namespace {

const char* const kPlayerElementScript = "document.getElementById('VexoPlayer2').getAttribute('url')";

// Compiled once and shared by the callers. The name part is matched lazily, so the match ends at
// the first bar after it: when a link named "clip" is followed by more text, that text is left
// out.
const platform::Regex& vexoLinkPattern() {
    static const platform::Regex pattern =
        *platform::Regex::compile(R"((vexo(:|%3A)(//|%2F%2F)\d{1,20}(%7C|\|)\w{40}(%7C|\|).+?(%7C|\|)))");
    return pattern;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Changes only a to z and leaves other bytes as they are, so UTF-8 text stays intact and each
// position still fits the original string, which prepareVexoUrlStr relies on.
std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void count(int module, int control, int action) {
    ModuleOperationStatistics::getInstance()->operationStatistics(module, control, action);
}

// A value that is no array gives an empty list, and entries that are not strings are skipped, so
// one odd entry does not cost the rest of the list.
std::vector<std::string> stringsOf(const platform::Value& value) {
    std::vector<std::string> out;
    if (const auto* array = value.arrayValue())
        for (const auto& item : *array)
            if (const std::string* text = item.string()) out.push_back(*text);
    return out;
}

// The component's own factory: the links become list entries of its player.
std::shared_ptr<platform::ViewController> componentPlayer(const std::vector<std::string>& links, int index,
                                                          int orientation, platform::Error* error,
                                                          LMVEXOHelper::DismissBlock didDismiss) {
    std::vector<vexo::VXPlayEntry> entries(links.begin(), links.end());
    return vexo::VexoPlayerDelegate::playViewControllerWithArray(entries, index, orientation, error,
                                                                 std::move(didDismiss));
}

}  // namespace

// The factory runs on first use and works on the new object directly, as the instance is not yet
// available through sharedInstance. The script and the working configuration are read before the
// helper registers for updates, so an update meets a helper that is already set up.
std::shared_ptr<LMVEXOHelper> LMVEXOHelper::sharedInstance() {
    return platform::Singletons::get<LMVEXOHelper>([] {
        auto helper = std::make_shared<LMVEXOHelper>();
        helper->_vexoApp = vexo::VexoApp::create();
        helper->_playerFactory = componentPlayer;
        helper->initJSInjection();
        helper->initConfig();
        DataVersionsUpdateManager::registerWithFeatureName("vexo", helper);
        return helper;
    });
}

// ---------------------------------------------------------------- links and addresses

bool LMVEXOHelper::isVexoLink(const std::string& text) { return vexoLinkPattern().matches(text); }

bool LMVEXOHelper::mediaUrl(const std::string& text) {
    static const std::set<std::string> extensions = {
        "avi", "mkv", "ogm",  "mp4", "m4p",  "m4b",  "dat", "mpg", "mpeg", "tp",   "ts",   "tpr", "pva",
        "pss", "vob", "mpe",  "wv",  "m2ts", "mt2",  "evo", "dvd", "ram",  "rm",   "rmvb", "rp",  "rpm",
        "rsc", "rt",  "smil", "aif", "aiff", "aifc", "amr", "3gp", "3g2",  "3gp2", "3gpp", "qt",  "mov",
        "wmv", "wmp", "wm",   "asf", "amv",  "dsa",  "dsv", "dss", "m1v",  "m2v",  "m2p",  "mp2", "pmp",
        "smk", "bik", "rat",  "vg2", "ivf",  "vp6",  "vp7", "d2v", "mod",  "vid",  "pmp2", "mts", "fli",
        "flc", "roq", "tim",  "csf", "pm2",  "smv",  "zam", "flv", "m4v",  "f4v"};
    if (text.empty() || !platform::URL::URLWithString(text)) return false;
    // The extension of the last path component of the whole text, as a path: a query stays part of it.
    std::string lower = platform::asciiLower(text);
    while (lower.size() > 1 && lower.back() == '/') lower.pop_back();
    std::string last = lower.substr(lower.rfind('/') == std::string::npos ? 0 : lower.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return extensions.count(last.substr(dot + 1)) > 0;
}

std::string LMVEXOHelper::prepareVexoUrlStr(const std::string& text) {
    std::string upper = asciiUpper(text);
    if (!contains(upper, "%7C")) return text;
    // Only an escaped separator within the last three characters becomes "|".
    std::size_t from = text.size() >= 3 ? text.size() - 3 : 0;
    if (upper.compare(from, std::string::npos, "%7C") != 0) return platform::asciiLower(text);
    return platform::asciiLower(text.substr(0, from) + "|");
}

unsigned LMVEXOHelper::stringEncodingForCharacterSet(const std::string& characterSet) {
    if (characterSet.empty()) return kPageEncodingUTF8;
    // This is a prefix test: "GB2312" and "GBK" both get GB18030, which covers their characters.
    if (characterSet.rfind("GB", 0) == 0) return kPageEncodingGB18030;
    // Every ISO 8859 part is handed over as Latin 2; other sets as UTF-8.
    if (characterSet.rfind("ISO-8859", 0) == 0) return kPageEncodingISOLatin2;
    return kPageEncodingUTF8;
}

// Entries match anywhere in the address. The white list is searched first, so an address found in
// both lists is examined; one found in neither is examined too.
bool LMVEXOHelper::needFilterForUrlStr(const std::string& address) const {
    if (address.empty() || contains(address, "file://")) return true;
    std::lock_guard guard(_listsLock);
    for (const auto& entry : _vexoPrefectures)
        if (contains(address, entry)) return false;
    for (const auto& entry : _filterUrls)
        if (contains(address, entry)) return true;
    return false;
}

std::vector<std::string> LMVEXOHelper::filterUrls() const {
    std::lock_guard guard(_listsLock);
    return _filterUrls;
}

std::vector<std::string> LMVEXOHelper::vexoPrefectures() const {
    std::lock_guard guard(_listsLock);
    return _vexoPrefectures;
}

bool LMVEXOHelper::enableForVideoSearchPage() { return sharedInstance()->enableInVideoPage(); }

// ---------------------------------------------------------------- entry points

bool LMVEXOHelper::checkVexoAndPlayForUrlStr(const std::string& text) {
    auto helper = sharedInstance();
    if (helper->_playing || !helper->_enabled || text.empty() || !isVexoLink(text)) return false;
    auto match = vexoLinkPattern().firstMatch(text);
    if (!match || !isVexoLink(match->group(0))) return false;
    // Only the matched link is passed on, without the text around it. True means that it was
    // queued; playWithVexoArray may still turn it down, for instance when another screen is up.
    playWithArray({match->group(0)}, 0);
    return true;
}

bool LMVEXOHelper::shouldPlayVexoForWebView(platform::WebView& webView, const platform::URLRequest& request) {
    auto helper = sharedInstance();
    if (helper->_playing || !helper->_enabled) return false;
    const std::string& address = request.URL();
    if (address == "lmvexo://play") {
        count(60, 2, 0);
        vexoForShouldStartWebView(webView);
        return true;
    }
    if (isVexoLink(address)) {
        std::weak_ptr<LMVEXOHelper> weak = helper;
        // Playing is posted to the main run loop, so the web view gets its answer without waiting
        // for the player to be built. The address is copied into the block because the request
        // belongs to the caller.
        platform::RunLoop::main().postAfter(0, [weak, address] {
            if (auto self = weak.lock()) self->delayPlayWithUrlStr(address);
        });
        return true;
    }
    return false;
}

void LMVEXOHelper::vexoForShouldStartWebView(platform::WebView& webView) {
    auto helper = sharedInstance();
    if (helper->_playing || !helper->_enabled) return;
    // A player element's link is played on the spot, since findPageVideo calls back within this
    // call; the detector's finds arrive on a worker thread and therefore go through playWithArray.
    findPageVideo(
        webView, [](const std::vector<std::string>& links) { playWithVexoArray(links, 0); },
        [](const std::vector<std::string>& links, int index) { playWithArray(links, index); });
}

void LMVEXOHelper::findPageVideo(platform::WebView& webView,
                                 const std::function<void(const std::vector<std::string>&)>& direct,
                                 const DetectedLinks& detected) {
    std::string address = webView.request().URL();
    unsigned encoding = stringEncodingForCharacterSet(
        webView.stringByEvaluatingJavaScriptFromString("document.characterSet"));
    std::string player = webView.stringByEvaluatingJavaScriptFromString(kPlayerElementScript);
    // The player element's own address wins: the direct callback then runs before this method
    // returns, and the page's HTML is not fetched. That callback must hold a function, while the
    // detected one may be empty.
    if (isVexoLink(player) || mediaUrl(player)) {
        direct(std::vector<std::string>{prepareVexoUrlStr(player)});
        return;
    }
    std::string html = webView.stringByEvaluatingJavaScriptFromString("document.documentElement.innerHTML");
    vexo::VexoLinkDetector::detectWithHTML(
        html, address, encoding, [detected](const std::vector<std::string>& links, std::uint32_t index) {
            platform::log::info("LMVEXOHelper: video links found: {}, play index {}", links.size(), index);
            if (detected) detected(links, static_cast<int>(index));
        });
}

void LMVEXOHelper::delayPlayWithUrlStr(const std::string& text) {
    playWithArray({prepareVexoUrlStr(text)}, 0);
}

void LMVEXOHelper::playWithArray(const std::vector<std::string>& links, int index) {
    platform::OperationQueue::mainQueue()->addOperationWithBlock(
        [links, index] { playWithVexoArray(links, index); });
}

void LMVEXOHelper::playWithVexoArray(const std::vector<std::string>& links, int index) {
    auto helper = sharedInstance();
    if (helper->_playing || !helper->_enabled || !helper->_playerFactory) return;
    // The browser's screen shows one presented screen at a time: while one is up the player cannot show.
    if (LMViewController::sharedInstance()->presentedViewController()) return;
    platform::Error error;
    std::weak_ptr<LMVEXOHelper> weak = helper;
    int orientation = static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
    auto screen = helper->_playerFactory(links, index, orientation, &error, [weak] {
        if (auto self = weak.lock()) self->dismissPlayer();
    });
    // The factory reports failure by a null screen or through the error. Either ends the call
    // before web video is stopped or _playing is set, so a later attempt starts from the same
    // state.
    if (!screen || error.code != 0 || !error.domain.empty()) return;
    LMWebHost::sharedInstance()->stopWebVideo();
    count(60, 1, 0);
    helper->_playViewCtrl = screen;
    helper->_playing = true;
    LMViewController::sharedInstance()->presentModalViewController(screen, true);
}

// Reached through the callback that playWithVexoArray gives the player factory. The screen is
// dismissed before the helper's reference to it is dropped, and the page and component clean-up is
// posted to the main run loop instead of running inside the player's own callback.
void LMVEXOHelper::dismissPlayer() {
    count(60, 0, 0);
    _playing = false;
    if (_playViewCtrl) _playViewCtrl->dismissModalViewControllerAnimated(true);
    _playViewCtrl.reset();
    auto app = platform::Application::sharedApplication();
    if (app->isStatusBarHidden()) {
        // The player hid the status bar: it shows again and the browser's view makes room for it, in
        // whichever orientation the interface is.
        app->setStatusBarHidden(false, false);
        platform::ViewController::placeRootView(*LMViewController::sharedInstance()->view(),
                                                app->statusBarOrientation());
    }
    std::weak_ptr<LMVEXOHelper> weak = weak_from_this();
    platform::RunLoop::main().postAfter(0, [weak] {
        if (auto self = weak.lock()) self->doAfterClosePlayer();
    });
}

void LMVEXOHelper::doAfterClosePlayer() {
    // "close()" is meant for the overlay; in a page without it the page's own window.close() would close
    // the user's tab.
    if (auto web = LMWebHost::sharedInstance()->visibleWeb())
        if (auto view = web->uiWebView();
            view && view->stringByEvaluatingJavaScriptFromString("existVexoOverlayElement()") == "yes")
            view->stringByEvaluatingJavaScriptFromString("close()");
    resetVexoApp();
}

// Clearing runs on its own thread so that the main thread does not wait for it. That thread holds
// a strong reference while it works, and the counter goes up only after both clearing steps.
void LMVEXOHelper::resetVexoApp() {
    std::weak_ptr<LMVEXOHelper> weak = sharedInstance();
    platform::Thread::detachNewThread("vexo reset", [weak] {
        auto self = weak.lock();
        if (!self) return;
        vexo::VexoApp::removeAllDownloadTasks();
        if (self->_vexoApp) self->_vexoApp->clearTmpFile();
        ++self->_resetsFinished;
    });
}

// ---------------------------------------------------------------- start-up and configuration

std::string LMVEXOHelper::configPath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/VexoConfig.plist";
}

void LMVEXOHelper::initializeVexo() {
    std::weak_ptr<LMVEXOHelper> weak = sharedInstance();
    platform::OperationQueue::globalQueue()->addOperationWithBlock([weak] {
        auto helper = weak.lock();
        if (!helper) return;
        const auto app = helper->_vexoApp;
        app->initGlobalObjects();
        app->initConfig();
        app->initVexoNet();
        vexo::VexoApp::removeAllDownloadTasks();
        app->clearTmpFile();
        app->launchBackgroudTask();
        // Set last, so a true isStarted means that the calls above have returned.
        helper->_started = true;
    });
}

void LMVEXOHelper::copyResource() {
    std::string package = platform::Bundle::mainBundle()->pathForResource("VexoConfig", "plist");
    std::optional<platform::Value> packaged = platform::PropertyList::readDictionaryFile(package);
    if (!packaged) return;
    std::string cache = configPath();
    std::optional<platform::Value> current = platform::PropertyList::readDictionaryFile(cache);
    // An equal version keeps the working copy: 3 against a packaged 3 changes nothing, while a
    // packaged 4 replaces it. A missing or unreadable copy is replaced whatever the packaged
    // version is.
    if (current && (*current)["version"].integerValue() >= (*packaged)["version"].integerValue()) return;
    auto fm = platform::FileManager::defaultManager();
    fm->removeItemAtPath(cache);
    platform::FileError error;
    // Only the file changes here. A helper that already exists keeps its settings until initConfig
    // reads the new copy.
    if (!fm->copyItemAtPath(package, cache, &error))
        platform::log::warn("copy vexo config file failed:{}", error.message);
}

void LMVEXOHelper::initConfig() {
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(configPath());
    if (!config) return;
    _enabled = (*config)["enabled"].boolValue();
    _enableInVideoPage = (*config)["video_page_enable"].boolValue();
    {
        // Both lists change under one lock, so needFilterForUrlStr cannot see a new black list
        // beside an old white list.
        std::lock_guard guard(_listsLock);
        _filterUrls = stringsOf((*config)["ws_bl"]);
        _vexoPrefectures = stringsOf((*config)["ws_wl"]);
    }
}

void LMVEXOHelper::initJSInjection() {
    std::string path = platform::Bundle::mainBundle()->pathForResource("vexooverlay_js", "gz");
    auto packed = path.empty() ? std::nullopt : platform::FileManager::contentsAtPath(path);
    auto text = packed ? platform::Compression::gunzip(*packed) : std::nullopt;
    // A missing path, an unreadable file and a failed unpacking all end up here; the script then
    // stays as it was, which is empty at start.
    if (!text) {
        platform::log::warn("LMVEXOHelper: the overlay script vexooverlay_js.gz is missing or unreadable");
        return;
    }
    _vexoJSInjection = text->toString();
}

void LMVEXOHelper::updateWithFile(const std::string& path, const FinishedCallback& finished) {
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(path);
    // The answer starts as no and stays so for an unreadable or empty file. A file whose version
    // is not above _version is answered yes without being stored, so the working copy and the
    // current settings stay.
    bool result = false;
    if (config && config->size() > 0) {
        // The working copy's version stays 0: any file with a positive version replaces it.
        if ((*config)["version"].integerValue() > _version) {
            // A file that could not be stored is answered no, so that the update service offers it again.
            result = platform::PropertyList::writeFile(*config, configPath());
            if (result) initConfig();
        } else {
            result = true;
        }
    }
    if (finished) finished(*this, result);
}

}  // namespace browser
