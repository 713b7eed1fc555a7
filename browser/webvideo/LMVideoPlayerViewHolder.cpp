/*
 * Puts a panel with a download and a screenshot action over the web video on screen and carries
 * out both. A view given to videoViewAddPanel is searched, with retries, for a player; the match
 * becomes _videoView, _fullScreen tells its kind and _videoStack keeps the views it covers. The
 * panel is found again by kPanelTag inside _videoView, which therefore has to be set before the
 * panel is shown or hidden. Delayed steps share the list _pending, which a new hide timer or
 * setVideoView(nullptr) clears. The download runs from the page's title and address through a name
 * dialog to LMVideoDownLoadEntry.
 */
#include "browser/webvideo/LMVideoPlayerViewHolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "browser/shell/LMHelper.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/ViewExtended.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/webvideo/LMVideoDownloadPanel.h"
#include "browser/webvideo/LMWebVideoDownloadViewController.h"
#include "platform/base/Compression.h"
#include "platform/base/Log.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

// These two names decide whether a view counts as a player at all; without a match for either, no
// panel is added.
constexpr const char* kFullScreenPlayer = "MPSwipableView";
constexpr const char* kInlinePlayer = "FigPluginView";
constexpr const char* kNavigationBar = "MPPadFullScreenNavigationBar";
constexpr const char* kTransportControls = "MPPadFullScreenTransportControls";
constexpr const char* kListButton = "LMVideoDownloadAnimationButton";
constexpr const char* kFlightNumberKey = "flight";

std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

std::shared_ptr<platform::Window> keyWindow() {
    return platform::Application::sharedApplication()->keyWindow();
}

platform::InterfaceOrientation rootOrientation() {
    auto window = keyWindow();
    auto controller =
        window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()) : nullptr;
    // Without a key window, or with a root that is not a ViewController, the status bar's
    // orientation is used.
    return controller ? controller->interfaceOrientation()
                      : platform::Application::sharedApplication()->statusBarOrientation();
}

std::string loadScript(const char* name) {
    // A missing resource, an unreadable file and a failed gunzip all end in the same warning and
    // an empty script, so construction of the holder goes on.
    std::string path = platform::Bundle::mainBundle()->pathForResource(name, "gz");
    auto packed = path.empty() ? std::nullopt : platform::FileManager::contentsAtPath(path);
    auto text = packed ? platform::Compression::gunzip(*packed) : std::nullopt;
    if (!text) {
        platform::log::warn("LMVideoPlayerViewHolder: the page script {}.gz is missing or unreadable", name);
        return {};
    }
    return text->toString();
}

}  // namespace

std::shared_ptr<LMVideoPlayerViewHolder> LMVideoPlayerViewHolder::sharedInstance() {
    return platform::Singletons::get<LMVideoPlayerViewHolder>();
}

LMVideoPlayerViewHolder::LMVideoPlayerViewHolder() : _jsInjection(loadScript("jstool_vd")) {}

LMVideoPlayerViewHolder::~LMVideoPlayerViewHolder() {
    // Posted calls hold the holder weakly and would do nothing, but they would stay queued; the
    // observers are registered under this pointer and must not outlive it.
    cancelPendingCalls();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// ---------------------------------------------------------------- delayed calls

std::uint64_t LMVideoPlayerViewHolder::performAfter(double delay,
                                                    std::function<void(LMVideoPlayerViewHolder&)> call) {
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    // The id is known only after postAfter has returned, while the callback is built before that.
    // Both share this cell, which is filled by the time the call runs and finds its entry in
    // _pending.
    auto id = std::make_shared<std::uint64_t>(0);
    *id = platform::RunLoop::main().postAfter(delay, [weak, id, call = std::move(call)] {
        auto self = weak.lock();
        if (!self) return;
        // Taken off the list before the call runs, so the call may itself cancel everything
        // pending or post a new call without meeting its own old id.
        std::erase(self->_pending, *id);
        call(*self);
    });
    _pending.push_back(*id);
    return *id;
}

void LMVideoPlayerViewHolder::cancelPendingCalls() {
    // Search retries, the hide timer and the delayed screenshot are all on this one list, so they
    // can only be cancelled together.
    for (auto id : _pending) platform::RunLoop::main().cancel(id);
    _pending.clear();
}

// ---------------------------------------------------------------- finding players

void LMVideoPlayerViewHolder::videoViewAddPanel(const std::shared_ptr<platform::View>& view) {
    // Each new view gets the full number of tries. Without a download address no panel is added.
    _tryCount = 0;
    if (view && !_downloadUrl.empty()) tryAddPanelInVideoView(view);
}

void LMVideoPlayerViewHolder::videoViewWillRemove(platform::View* view) {
    if (!_fullScreen || !view || !_videoView) return;
    // The view leaving may be the player itself or an ancestor of it; removal of any other view is
    // ignored, as is any removal while the player is inline.
    if (_videoView.get() != view && !_videoView->isDescendantOfView(view)) return;
    if (auto panel = findPanelViewInView(_videoView)) panel->removeFromSuperview();
    // Null here also brings back the view that the full screen player had covered, see
    // setVideoView.
    setVideoView(nullptr);
}

void LMVideoPlayerViewHolder::tryAddPanelInVideoView(const std::shared_ptr<platform::View>& view) {
    if (!view) return;
    ++_tryCount;
    auto fullScreenPlayer = ViewExtended::findViewByName(view, kFullScreenPlayer);
    auto inlinePlayer = ViewExtended::findViewByName(view, kInlinePlayer);
    if (!fullScreenPlayer && !inlinePlayer) {
        // The player's views may not be in the tree yet, so the search is repeated after
        // kRetryDelay until kMaxTries is reached. The view is held weakly, and a retry for one
        // that has gone does nothing.
        if (_tryCount >= kMaxTries) return;
        std::weak_ptr<platform::View> weakView = view;
        performAfter(kRetryDelay, [weakView](LMVideoPlayerViewHolder& self) {
            if (auto again = weakView.lock()) self.tryAddPanelInVideoView(again);
        });
        return;
    }
    // The inline player wins if both are found. Its panel goes into the view that was passed in,
    // whereas a full screen player gets the panel in the matched view itself.
    _fullScreen = !inlinePlayer;
    auto target = inlinePlayer ? view : fullScreenPlayer;
    auto panel = findOrCreatePanelInView(target);
    if (target != _videoView) {
        // Done before setVideoView replaces the pointer: the covered view's panel is hidden and
        // the view is stacked for its return. An inline target replaces the old view without
        // stacking it.
        if (_fullScreen && _videoView) {
            if (auto current = findPanelViewInView(_videoView)) current->setHidden(true);
            pushVideoView(_videoView);
        }
        setVideoView(target);
    }
    // Needs _videoView set above, because the slide is measured on it. The hide timer starts again
    // even if the panel was already showing, so each call for the same view prolongs its stay.
    if (panel->isHidden()) showWithAnimation(panel);
    hiddenPanelWithAnimation(panel, kHideDelay);
}

std::shared_ptr<platform::View> LMVideoPlayerViewHolder::findOrCreatePanelInView(
    const std::shared_ptr<platform::View>& view) {
    // A view that already holds the tagged panel gets no second one, and the two actions below are
    // not registered twice.
    if (auto panel = findPanelViewInView(view)) return panel;
    auto panel = LMVideoDownloadPanel::createVideoPanelControl();
    panel->setHidden(true);
    // The panel rests just beyond the right edge when it is out, and clipping keeps it from being
    // drawn there.
    view->setClipsToBounds(true);
    panel->setTag(kPanelTag);
    view->addSubview(panel);
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    // The last argument tells the panel's two actions apart: 0 downloads, 1 takes a screenshot.
    // The handlers hold the holder weakly.
    panel->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->downloadVideo();
        },
        platform::ControlEventTouchUpInside, 0);
    panel->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->captureVideoScreen();
        },
        platform::ControlEventTouchUpInside, 1);
    return panel;
}

std::shared_ptr<platform::View> LMVideoPlayerViewHolder::findPanelViewInView(
    const std::shared_ptr<platform::View>& view) const {
    // A null view means the current video view; with neither there is no panel to find.
    auto in = view ? view : _videoView;
    return in ? in->viewWithTag(kPanelTag) : nullptr;
}

// ---------------------------------------------------------------- current video view

void LMVideoPlayerViewHolder::setVideoView(const std::shared_ptr<platform::View>& view) {
    _videoView.reset();
    if (view) {
        _videoView = view;
        return;
    }
    // Null does more than clear the pointer: calls meant for the old view are dropped and the last
    // stacked view, if there is one, becomes current. After this _videoView may therefore be set
    // again.
    cancelPendingCalls();
    popVideoView();
}

void LMVideoPlayerViewHolder::pushVideoView(const std::shared_ptr<platform::View>& view) {
    if (view) _videoStack.push_back(view);
}

void LMVideoPlayerViewHolder::popVideoView() {
    if (!_videoStack.empty()) {
        _videoView = _videoStack.back();
        _videoStack.pop_back();
    }
    // The restored view is treated as inline, also when the stack was empty. Its panel stays
    // hidden as it was left when the view was covered.
    _fullScreen = false;
}

// ---------------------------------------------------------------- panel visibility

platform::Size LMVideoPlayerViewHolder::placementSize() const {
    // Callers must have checked _videoView. Inline bounds are used as they are.
    platform::Size size = _videoView->bounds().size;
    if (_fullScreen) {
        double large = std::max(size.width, size.height), small = std::min(size.width, size.height);
        auto orientation = rootOrientation();
        bool landscape = orientation == platform::InterfaceOrientation::LandscapeLeft ||
                         orientation == platform::InterfaceOrientation::LandscapeRight;
        // In full screen the sides are ordered by the interface orientation and not by the bounds:
        // 320 by 480 becomes 480 by 320 in landscape and stays as it is in portrait.
        size = landscape ? platform::Size{large, small} : platform::Size{small, large};
    }
    return size;
}

void LMVideoPlayerViewHolder::showWithAnimation(const std::shared_ptr<platform::View>& panel) {
    if (!_videoView || !panel) return;
    auto application = platform::Application::sharedApplication();
    // Touches are ignored until the slide has ended. The early return stands before this call, so
    // that each begin is matched by the end in the completion.
    application->beginIgnoringInteractionEvents();
    if (!panel->superview()) _videoView->addSubview(panel);
    panel->superview()->bringSubviewToFront(panel.get());
    platform::Size size = placementSize();
    platform::Size own = panel->frame().size;
    double y = std::ceil((size.height - own.height) / 2);
    // Starts just outside the right edge, centred vertically, and slides in by its own width. In a
    // 480 by 320 view, a panel of 60 by 101 gets y = ceil(109.5) = 110 and moves from x 480 to
    // 420.
    panel->setFrame(platform::Rect(size.width, y, own.width, own.height));
    panel->setHidden(false);
    platform::ViewAnimation::animateWithDuration(
        kSlideDuration,
        [panel, size, own, y] {
            panel->setFrame(platform::Rect(size.width - own.width, y, own.width, own.height));
        },
        [application](bool) { application->endIgnoringInteractionEvents(); });
}

void LMVideoPlayerViewHolder::hiddenWithAnimation(const std::shared_ptr<platform::View>& panel) {
    if (!_videoView || !panel) return;
    if (!panel->superview()) _videoView->addSubview(panel);
    platform::Size size = placementSize();
    platform::Size own = panel->frame().size;
    double y = std::ceil((size.height - own.height) / 2);
    panel->setHidden(false);
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    // Slides from wherever the panel stands to just beyond the right edge. It is marked hidden
    // only in the completion, since a hidden view would show no movement; the wizard tips go away
    // with it.
    platform::ViewAnimation::animateWithDuration(
        kSlideDuration,
        [panel, size, own, y] { panel->setFrame(platform::Rect(size.width, y, own.width, own.height)); },
        [weak, panel](bool) {
            if (auto self = weak.lock()) self->dismissDownloadWizardTips();
            panel->setHidden(true);
        });
}

void LMVideoPlayerViewHolder::hiddenPanelWithAnimation(const std::shared_ptr<platform::View>& panel,
                                                       double delay) {
    // Cancelling first leaves a single hide timer, counted from the latest call. It drops the
    // other pending calls as well.
    cancelPendingCalls();
    std::weak_ptr<platform::View> weakPanel = panel;
    performAfter(delay, [weakPanel](LMVideoPlayerViewHolder& self) {
        if (auto panel = weakPanel.lock()) self.hiddenWithAnimation(panel);
    });
}

void LMVideoPlayerViewHolder::showOrHiddenPanel() {
    if (!_videoView) return;
    // Toggles the current view's panel. Showing it also starts the timer that hides it again, as
    // when it is first added.
    auto panel = findPanelViewInView(nullptr);
    if (!panel) return;
    if (panel->isHidden()) {
        showWithAnimation(panel);
        hiddenPanelWithAnimation(panel, kHideDelay);
    } else {
        hiddenWithAnimation(panel);
    }
}

void LMVideoPlayerViewHolder::hiddenVideoPanel() {
    auto panel = findPanelViewInView(nullptr);
    // A panel that is already hidden is left alone, and then the pending calls stay too.
    if (!panel || panel->isHidden()) return;
    cancelPendingCalls();
    hiddenWithAnimation(panel);
}

// ---------------------------------------------------------------- download button and dialog

void LMVideoPlayerViewHolder::downloadVideo() {
    // The tap is counted even when no page is visible to act on it.
    ModuleOperationStatistics::getInstance()->operationStatistics(18, 5, 0);
    // The title and address come afresh from the page on screen, not from the last page that offered a
    // download: the player under the panel may belong to a later page.
    if (auto web = LMWebHost::sharedInstance()->visibleWeb()) web->downloadVideo();
}

void LMVideoPlayerViewHolder::showDownloadAlertView() {
    _downloadAlert = LMAlertViewController::create();
    _downloadAlert->setDelegate(weak_from_this());
    _downloadAlert->setMaxInputChar(kMaxNameLength);
    _downloadAlert->showWithTitle(localized("KLVideo_Download_Tips"), platform::TextAlignment::Left, "",
                                  localized("KLCommonMsg_Cancel"), localized("KLVideo_Download"));
    // The page's title is a suggestion that the user can edit; the answer handler reads the final
    // text from the dialog.
    _downloadAlert->setText(_videoTitle);
}

void LMVideoPlayerViewHolder::lmAlertViewControllerClickedButtonAtIndex(LMAlertViewController& controller,
                                                                        int index) {
    auto statistics = ModuleOperationStatistics::getInstance();
    // Anything but the first other button counts as cancelling, and nothing is downloaded.
    if (index != controller.firstOtherButtonIndex()) {
        statistics->operationStatistics(18, 11, 0);
        return;
    }
    statistics->operationStatistics(18, 10, 0);
    std::string name = controller.text();
    if (name.empty()) {
        // The answered dialog stays presented until its dismissal has run, and only one dialog can be
        // presented at a time: the new one comes when the answered one has gone (its own dismissal, which
        // follows this answer, then finds it already leaving).
        std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
        auto reopen = [weak] {
            if (auto self = weak.lock()) self->showDownloadAlertView();
        };
        if (auto host = controller.parentPopupViewController())
            host->dismissViewControllerAnimated(true, reopen);
        else
            reopen();
        return;
    }
    // The address is the one held at the moment of the answer, while the name comes from the
    // dialog.
    if (!_downloadUrl.empty()) LMVideoDownLoadEntry::downloadFromUrl(_downloadUrl, name);
}

// ---------------------------------------------------------------- screenshot

void LMVideoPlayerViewHolder::setPlayerBarsHidden(bool hidden) {
    auto window = keyWindow();
    if (!window) return;
    if (auto bar = ViewExtended::findViewByName(window, kNavigationBar)) bar->setHidden(hidden);
    // For the transport controls the parent view is hidden, not the controls alone. A bar that is
    // not found is skipped.
    if (auto controls = ViewExtended::findViewByName(window, kTransportControls))
        if (auto parent = controls->superview()) parent->setHidden(hidden);
}

void LMVideoPlayerViewHolder::captureVideoScreen() {
    auto statistics = ModuleOperationStatistics::getInstance();
    statistics->operationStatistics(18, 6, 0);
    // Hidden first so that the panel does not appear in the picture.
    if (auto panel = findPanelViewInView(nullptr)) panel->setHidden(true);
    if (_fullScreen) {
        setPlayerBarsHidden(true);
        platform::Application::sharedApplication()->setStatusBarHidden(true);
        // The delay gives the screen time to be drawn without bars and panel; captureScreen then
        // shows them again. _fullScreen is checked first because an inline video gets a message
        // instead of a picture.
        performAfter(kCaptureDelay, [](LMVideoPlayerViewHolder& self) { self.captureScreen(); });
        return;
    }
    statistics->operationStatistics(18, 12, 0);
    platform::AlertView::create(localized("KLVideo_Download_captureScreenTips"),
                                localized("KLVideo_Download_FullScreen_Enable"), {},
                                localized("KLCommonMsg_OK"))
        ->show();
}

// Turns an interface orientation into the codes that imageWithOrientation takes: 1 is a half turn,
// 2 and 3 are opposite quarter turns, and 0, for all other values, leaves the picture as it is.
int LMVideoPlayerViewHolder::UIInterfaceOrientation2UIImageOrientation(int interfaceOrientation) {
    switch (interfaceOrientation) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        default:
            return 0;
    }
}

std::shared_ptr<platform::Image> LMVideoPlayerViewHolder::imageWithOrientation(
    const std::shared_ptr<platform::Image>& image, int imageOrientation) {
    // A null picture or a code without a turn gives back the same object, not a copy.
    if (!image || imageOrientation < 1 || imageOrientation > 3) return image;
    platform::Size size = image->size();
    bool quarter = imageOrientation != 1;
    // A quarter turn swaps the sides, so 320 by 480 is drawn into 480 by 320.
    platform::Size turned = quarter ? platform::Size{size.height, size.width} : size;
    auto context = platform::GraphicsContext::bitmap(turned, image->scale(), true);
    switch (imageOrientation) {
        case 1:
            // Rotation is about the origin and would move the picture out of the canvas; the
            // translation before it brings it back. For 320 by 480 the origin goes to (320, 480)
            // for code 1, to (0, 320) for code 2 and to (480, 0) for code 3.
            context->translate(size.width, size.height);
            context->rotate(std::numbers::pi);
            break;
        case 2:
            context->translate(0, size.width);
            context->rotate(-std::numbers::pi / 2);
            break;
        default:
            context->translate(size.height, 0);
            context->rotate(std::numbers::pi / 2);
            break;
    }
    // Drawn with the unturned size, since the context already carries the turn.
    context->drawImage(*image, platform::Rect(0, 0, size.width, size.height));
    return context->takeImage();
}

void LMVideoPlayerViewHolder::captureScreen() {
    auto application = platform::Application::sharedApplication();
    // Taken before anything is shown again below; restoring the bars earlier would put them in the
    // picture.
    auto shot = application->screenSnapshot();
    int orientation = UIInterfaceOrientation2UIImageOrientation(static_cast<int>(rootOrientation()));
    auto image = imageWithOrientation(shot, orientation);
    // Three states: unset means no answer from the album yet, empty means saved, and other text is
    // the reason for a failure. It is cleared before the save so that an old answer cannot be
    // reported for this picture.
    _captureError.reset();
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    platform::PhotoAlbum::saveImage(image, [weak](const std::string& path, const std::string& error) {
        auto self = weak.lock();
        if (!self) return;
        // An empty path is a failure. One without a reason gets a question mark, because an empty
        // text would be read as success.
        self->_captureError = path.empty() ? (error.empty() ? std::string("?") : error) : std::string();
        self->finishCapture();
    });
    animationSaveCaptureImage(image);
    setPlayerBarsHidden(false);
    if (auto panel = findPanelViewInView(nullptr)) panel->setHidden(false);
    application->setStatusBarHidden(false);
}

void LMVideoPlayerViewHolder::animationSaveCaptureImage(const std::shared_ptr<platform::Image>& image) {
    if (_animationView) _animationView->removeFromSuperview();
    _animationView.reset();
    // With nothing to animate, the animation counts as finished and the message waits for the
    // album alone.
    if (!_videoView || !image) {
        _captureAnimating = false;
        finishCapture();
        return;
    }
    // The picture covers the video view and shrinks around its centre to a tenth;
    // bounceAnimationStopped then removes it.
    _animationView = platform::ImageView::create(_videoView->bounds());
    _animationView->setImage(image);
    _animationView->setTransform(platform::AffineTransform::scale(1.0, 1.0));
    _videoView->addSubview(_animationView);
    _captureAnimating = true;
    auto view = _animationView;
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    platform::ViewAnimation::animateWithDuration(
        kSlideDuration, [view] { view->setTransform(platform::AffineTransform::scale(0.1, 0.1)); },
        [weak](bool) {
            if (auto self = weak.lock()) self->bounceAnimationStopped();
        });
}

void LMVideoPlayerViewHolder::bounceAnimationStopped() {
    if (_animationView) _animationView->removeFromSuperview();
    _animationView.reset();
    _captureAnimating = false;
    // If the album has answered already, the message comes now; otherwise the album's callback
    // brings it.
    finishCapture();
}

void LMVideoPlayerViewHolder::finishCapture() {
    // The message waits for both the picture's animation and the album's answer, and tells which it was.
    if (_captureAnimating || !_captureError) return;
    std::string text = _captureError->empty() ? localized("Photo Save To Library Successed")
                                              : localized("Photo Save To Library Failed");
    if (!_captureError->empty()) {
        platform::log::warn("LMVideoPlayerViewHolder: the screenshot was not saved: {}", *_captureError);
        text += "\n" + *_captureError;
    }
    // Cleared so that one screenshot gives one message, whichever of the two callers comes last.
    _captureError.reset();
    if (auto window = keyWindow()) UIWindowMessage::showMessage(*window, text, 2.0);
}

// ---------------------------------------------------------------- page script

std::string LMVideoPlayerViewHolder::videoDownloadUrlWithTouchPoint(double x, double y) {
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    auto view = web ? web->uiWebView() : nullptr;
    if (!view) return {};
    // An empty answer means that the page does not have the script yet, as after a new page has
    // loaded, so it is injected before the query.
    if (view->stringByEvaluatingJavaScriptFromString("JSScriptInjection()").empty())
        view->stringByEvaluatingJavaScriptFromString(_jsInjection);
    const char* function = LMHelper::sharedInstance()->systemVersionNumber() > 499
                               ? "PBGetVIDEOElementsAtPoint"
                               : "PBGetVIDEOElementsAtPoint_IOS4";
    char call[128];
    // Coordinates are cut to whole numbers: (100.7, 50.2) in a 320 point view gives the arguments
    // (100, 50, 320). The longer function name with three ints of full length stays below the 128
    // bytes.
    std::snprintf(call, sizeof call, "%s(%d, %d, %d)", function, static_cast<int>(x), static_cast<int>(y),
                  static_cast<int>(view->frame().width()));
    return view->stringByEvaluatingJavaScriptFromString(call);
}

// ---------------------------------------------------------------- wizard tips

void LMVideoPlayerViewHolder::showDownloadWizardTips(platform::Point point) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The key's presence counts, not its value, so the false stored below is enough to keep the
    // tips from coming again. Without a main view nothing is stored and they can still come later.
    if (!defaults->objectForKey(kWizardTipsKey).isNull()) return;
    auto main = LMViewController::sharedInstance()->mainView();
    if (!main) return;
    _wizardButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    // The button covers the whole main view, so a tap anywhere on it ends the tips.
    _wizardButton->setFrame(main->bounds());
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    _wizardButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->onFinishedWizardTips();
        },
        platform::ControlEventTouchUpInside);
    main->addSubview(_wizardButton);
    _wizardImage = platform::ImageView::create();
    if (auto picture = platform::Image::imageNamed("video_download_wizard_tips.png")) {
        _wizardImage->setImage(picture);
        platform::Size size = picture->size();
        // The point is the picture's top right corner: at x 300 a picture 120 wide starts at 180.
        // The flexible left margin keeps its distance from the right edge.
        _wizardImage->setFrame(platform::Rect(point.x - size.width, point.y, size.width, size.height));
    } else {
        _wizardImage->setFrame(platform::Rect(point.x, point.y, 0, 0));
    }
    _wizardImage->setAutoresizingMask(platform::FlexibleLeftMargin);
    _wizardImage->setAlpha(0);
    _wizardButton->addSubview(_wizardImage);
    auto image = _wizardImage;
    platform::ViewAnimation::animateWithDuration(kSlideDuration, [image] { image->setAlpha(1); });
    defaults->setBool(false, kWizardTipsKey);
    defaults->synchronize();
    auto center = platform::NotificationCenter::defaultCenter();
    // Drops the observer of an earlier showing, so that a rotation calls onRotate once.
    center->removeObserversOwnedBy(this);
    center->addObserver(
        platform::ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->onRotate();
        },
        this);
}

void LMVideoPlayerViewHolder::onFinishedWizardTips() {
    // Ending the tips also slides the panel out. The picture is a subview of the button and leaves
    // with it.
    hiddenVideoPanel();
    if (_wizardButton) _wizardButton->removeFromSuperview();
    _wizardButton.reset();
    _wizardImage.reset();
}

void LMVideoPlayerViewHolder::onRotate() {
    // The tips were placed for a fixed point, so a rotation ends them. If they have already been
    // tapped away, only the observer is left to remove.
    dismissDownloadWizardTips();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void LMVideoPlayerViewHolder::dismissDownloadWizardTips() {
    // The check matters because onFinishedWizardTips would hide the panel even with no tips on
    // screen.
    if (_wizardButton) onFinishedWizardTips();
}

// ---------------------------------------------------------------- flight to the download list

void LMVideoPlayerViewHolder::downloadAnimation(const std::shared_ptr<platform::View>& view,
                                                platform::Point start, platform::Point end) {
    if (!view) return;
    // One picture per view, found by its tag, serves all flights. A second download during a
    // flight uses the same picture again.
    auto picture = view->viewWithTag(kFlyTag);
    if (!picture) {
        auto image = platform::Image::imageNamed("download_fly.png");
        auto made = platform::ImageView::create(
            platform::Rect(0, 0, image ? image->size().width : 0, image ? image->size().height : 0));
        made->setImage(image);
        made->setTag(kFlyTag);
        picture = made;
    }
    view->addSubview(picture);
    // The resting values equal the end of the flight, at the target and invisible, so the picture
    // does not flash back when the animation stops.
    picture->setCenter(end);
    picture->setAlpha(0);

    auto position = platform::KeyframeAnimation::animationWithKeyPath("position");
    platform::Path path;
    path.moveTo(start);
    // The control point lies above the view's top edge, which makes the path an arc. From (100,
    // 400) to (300, 20) it is (280, -35), and the curve passes (240, 87.5) halfway along its
    // parameter.
    path.addQuadCurveTo(end, platform::Point{end.x - 20, -35});
    position->path = path;
    position->setDuration(kFlyDuration);
    position->setTimingFunction(platform::MediaTimingFunction::EaseOut);
    auto opacity = platform::BasicAnimation::animationWithKeyPath("opacity");
    opacity->fromValue = 1.0;
    opacity->toValue = 0.0;
    opacity->setDuration(kFlyDuration);
    opacity->setTimingFunction(platform::MediaTimingFunction::EaseIn);
    auto scale = platform::BasicAnimation::animationWithKeyPath("transform.scale");
    scale->fromValue = 1.0;
    scale->toValue = 0.5;
    scale->setDuration(kFlyDuration);
    auto group = platform::AnimationGroup::animation();
    group->animations = {position, opacity, scale};
    group->setDuration(kFlyDuration);
    group->setDelegate(shared_from_this());
    // Flights can share a picture and an animation key, so a running number, stored as text on the
    // animation, tells animationDidStop which one has ended.
    std::uint64_t flight = ++_lastFlight;
    group->setValueForKey(kFlightNumberKey, std::to_string(flight));
    // Listed before it is added: the flight it replaces stops during the add and must see this one.
    _flights.emplace_back(flight, picture);
    picture->layer().addAnimation(group, kFlyAnimationKey);

    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Only the first download goes on to open the list. The key is stored before the delay, so a
    // second download in the meantime does not open it again.
    if (!defaults->objectForKey(kFirstDownloadKey).isNull()) return;
    defaults->setBool(true, kFirstDownloadKey);
    defaults->synchronize();
    // Not one of the holder's cancellable calls: hiding the panel must not lose the list.
    std::weak_ptr<LMVideoPlayerViewHolder> weak = weak_from_this();
    platform::RunLoop::main().postAfter(kFirstListDelay, [weak] {
        if (auto self = weak.lock()) self->showDownloadListFromListButton();
    });
}

void LMVideoPlayerViewHolder::animationDidStop(platform::LayerAnimation& animation, bool) {
    // Runs for flights that ended and for those that were replaced, and treats both alike. An
    // animation without a known number is ignored.
    auto number = animation.valueForKey(kFlightNumberKey);
    if (!number) return;
    auto it = std::find_if(_flights.begin(), _flights.end(),
                           [&](const auto& flight) { return std::to_string(flight.first) == *number; });
    if (it == _flights.end()) return;
    auto picture = it->second.lock();
    _flights.erase(it);
    std::erase_if(_flights, [](const auto& flight) { return flight.second.expired(); });
    if (!picture) return;
    // The picture goes with its last flight. If flight 2 replaces flight 1 on the same picture,
    // the stop of 1 finds 2 still listed and leaves the picture; the stop of 2 removes it.
    bool stillFlying = std::any_of(_flights.begin(), _flights.end(), [&](const auto& flight) {
        return flight.second.lock() == picture;
    });
    if (!stillFlying) picture->removeFromSuperview();
}

void LMVideoPlayerViewHolder::showDownloadListFromListButton() {
    auto window = keyWindow();
    auto button = window ? ViewExtended::findViewByName(window, kListButton) : nullptr;
    // The popover needs the button's parent, because the button's frame is given in the parent's
    // coordinates.
    auto anchor = button ? button->superview() : nullptr;
    if (!anchor) {
        platform::log::warn("LMVideoPlayerViewHolder: no download list button to open the list from");
        return;
    }
    auto navigation = platform::NavigationController::create(
        LMWebVideoDownloadViewController::initWithStyle(platform::TableViewStyle::Plain));
    LMSettingGridViewManager::sharedInstance()->popoverViewController(navigation, button->frame(), anchor);
}

}  // namespace browser
