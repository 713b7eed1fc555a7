// The page's video steps after each load: the hand-over of video-component links (overlay, then the
// component's player), the parse of the page's video address with the address bar's download button, and
// the automatic full-screen play on white-listed hosts.
#include "browser/shell/LMViewController.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/ADFilter.h"
#include "browser/webvideo/LMMoviewPlayerViewController.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"
#include "browser/webvideo/LMVideoSettingSection.h"
#include "browser/webvideo/LMWebVideoConfig.h"
#include "browser/webvideo/PageVideoSource.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

// A key without a stored value reads as off here; the constructor of LMVideoSettingSection is what
// stores on for its missing keys.
bool keyOn(const char* key) { return platform::UserDefaults::standardUserDefaults()->boolForKey(key); }

}  // namespace

// ---------------------------------------------------------------- the page video and its button

std::optional<std::string> LMWeb::parseVideoUrl() {
    // The old address goes first, so each early return below leaves the page without a video
    // rather than with the one from an earlier parse.
    _videoUrl.reset();
    // The address serves both the automatic play and the download button, so the page is searched
    // when at least one of the two switches is on.
    if (!keyOn(kAutoFullscreenPlayVideoKey) && !keyOn(kShowOruVideoToolbarKey)) return _videoUrl;
    auto view = uiWebView();
    if (!view) return _videoUrl;
    std::string html = view->stringByEvaluatingJavaScriptFromString("document.documentElement.innerHTML");
    std::optional<std::string> found = PageVideoSource::firstVideoSource(html, view->request().URL());
    if (isValidVideoUrl(found)) _videoUrl = std::move(found);
    return _videoUrl;
}

// Judges the address left by the last parseVideoUrl and does not search the page itself, so the
// parse has to come first.
void LMWeb::checkIfNeedShowDownloadButton() { showDownloadButton(isValidVideoUrl(_videoUrl)); }

void LMWeb::showDownloadButton(bool show) {
    // The wish is kept even while the page is hidden, when the update below sends nothing; a later
    // update can then still deliver it.
    _state.showDownloadButton = show;
    updateDownloadButtonOnAddressBar();
}

void LMWeb::updateDownloadButtonOnAddressBar() {
    if (!isVisible()) return;
    // The tool bar switch is applied at sending time and leaves the page's wish untouched: a wish
    // of true with the switch off sends false, which takes the button away.
    LMWebHost::sharedInstance()->showDownloadButton(
        keyOn(kShowOruVideoToolbarKey) && _state.showDownloadButton, *this);
}

void LMWeb::downloadVideo() {
    // The page is searched again because its content may have changed since the load; with both
    // video switches off this yields no address and no dialog opens.
    parseVideoUrl();
    if (!isValidVideoUrl(_videoUrl)) return;
    auto view = uiWebView();
    std::string title = view ? view->stringByEvaluatingJavaScriptFromString("document.title") : std::string();
    auto holder = LMVideoPlayerViewHolder::sharedInstance();
    // Title and address have to be in the shared holder before the dialog opens, since the dialog
    // starts from the title and its confirmation queues the address.
    holder->setVideoTitle(ADFilter::filteredString(std::optional<std::string>(title)).value_or(""));
    holder->setDownloadUrl(*_videoUrl);
    holder->showDownloadAlertView();
}

// ---------------------------------------------------------------- hand-over to the video component

void LMWeb::vexoForDidFinishedLoad() {
    auto view = uiWebView();
    if (!view) return;
    auto helper = LMVEXOHelper::sharedInstance();
    std::string address = view->request().URL();
    if (helper->playing() || !helper->enabled() || helper->needFilterForUrlStr(address)) return;
    std::weak_ptr<LMWeb> weak = weak_from_this();
    LMVEXOHelper::findPageVideo(
        *view, [this](const std::vector<std::string>& links) { vexoJSHandleForUrls(links, 0); },
        [weak](const std::vector<std::string>& links, int index) {
            // The detector answers on a worker thread; the page is only touched on the main thread.
            platform::RunLoop::main().post([weak, links, index] {
                // The page may be gone by the time the main thread gets here, in which case the
                // answer is dropped.
                if (auto self = weak.lock()) self->vexoJSHandleForUrls(links, index);
            });
        });
}

void LMWeb::vexoJSHandleForUrls(const std::vector<std::string>& urls, int playIndex) {
    std::weak_ptr<LMWeb> weak = weak_from_this();
    // Both answers of the detector end up in this queued block, which holds the page weakly and
    // does nothing once the page or its web view is gone.
    platform::OperationQueue::mainQueue()->addOperationWithBlock([weak, urls, playIndex] {
        auto self = weak.lock();
        auto view = self ? self->uiWebView() : nullptr;
        if (!view) return;
        // Guards against a second answer for the same page: once the overlay exists, neither the
        // script nor the player is started again. The test has to precede the injection.
        if (view->stringByEvaluatingJavaScriptFromString("existVexoOverlayElement()") == "yes") return;
        view->stringByEvaluatingJavaScriptFromString(LMVEXOHelper::sharedInstance()->vexoJSInjection());
        auto visible = LMWebHost::sharedInstance()->visibleWeb();
        // Only the visible page that is not marked as stayed starts the player, at playIndex; any
        // other page gets its overlay set to 'yes' and plays nothing.
        if (visible.get() != self.get() || visible->isVexoStayed()) {
            view->stringByEvaluatingJavaScriptFromString("setVexoOverlayFull('yes')");
            return;
        }
        view->stringByEvaluatingJavaScriptFromString("setVexoOverlayFull('no')");
        LMVEXOHelper::playWithVexoArray(urls, playIndex);
    });
}

// ---------------------------------------------------------------- automatic full-screen play

void LMWeb::playVideoFullscreenIfNeeded() {
    if (!keyOn(kAutoFullscreenPlayVideoKey)) return;
    // One automatic play per raised flag. The flag is lowered only after every test has passed, so
    // a page that was hidden or had no video yet can still play on a later call.
    if (!_state.shouldAutoPlayVideo) return;
    if (!isValidVideoUrl(_videoUrl)) return;
    if (!LMWebVideoConfig::sharedInstance()->canAutoFullscreenPlayForURL(
            platform::URL::URLWithString(href())) ||
        !isVisible())
        return;
    _state.shouldAutoPlayVideo = false;
    auto screen = LMMoviewPlayerViewController::initWithContentURL(*_videoUrl);
    screen->moviePlayer()->setUseApplicationAudioSession(false);
    std::shared_ptr<platform::ViewController> presenter;
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        presenter = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController());
    // Reached when there is no key window or its root is not a view controller of the expected
    // type.
    if (!presenter) presenter = LMViewController::sharedInstance();
    presenter->presentModalViewController(screen, true);
}

}  // namespace browser
