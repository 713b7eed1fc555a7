#include "vexo/player/VXFFmpegPlayerViewController.h"

#include <cstdio>

#include "kit/ProgressOverlay.h"
#include "platform/base/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "vexo/analysis/VXAnalyticManager.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/player/VXFFmpegPlayerView.h"
#include "vexo/player/VXPlayerMessages.h"
#include "vexo/player/VXVideoPlayer.h"
#include "vexo/player/common/VXPlayerSlider.h"
#include "vexo/uikit/UIDeviceAdditions.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {
namespace {

constexpr uint32_t kLogArea = 0x200000;
constexpr const char* kPageName = "VXFFmpegPlayerViewController";
// Error messages reach the centre this long after the player reported them.
constexpr double kErrorMessageDelay = 1.5;

std::atomic<int> s_playerStateWhenResignActive{0};

std::shared_ptr<VXNetDownloadRecord> asNet(const std::shared_ptr<VXMediaRecord>& record) {
    return std::dynamic_pointer_cast<VXNetDownloadRecord>(record);
}

// The key of the message for a load the player refused.
std::string refusedLoadKey(bool local) {
    if (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
        platform::NotReachable)
        return "P2PNotInitialized";
    return local ? "VideoFileIsCorrupt" : "NetIsBusy";
}

}  // namespace

std::shared_ptr<VXFFmpegPlayerViewController> VXFFmpegPlayerViewController::create() {
    auto screen = make<VXFFmpegPlayerViewController>();
    screen->setPlayerDelegates();
    return screen;
}

VXFFmpegPlayerViewController::VXFFmpegPlayerViewController() {
    VXAnalyticManager::beginLogPageView(kPageName);
    _videoPlayer = VXVideoPlayer::create();
}

VXFFmpegPlayerViewController::~VXFFmpegPlayerViewController() {
    VXAnalyticManager::endLogPageView(kPageName);
    if (_videoPlayer) _videoPlayer->setDelegate({});
}

int VXFFmpegPlayerViewController::playerStateWhenResignActive() {
    return s_playerStateWhenResignActive.load();
}

std::shared_ptr<VXFFmpegPlayerViewController> VXFFmpegPlayerViewController::ffmpegSelf() {
    return std::static_pointer_cast<VXFFmpegPlayerViewController>(shared_from_this());
}

void VXFFmpegPlayerViewController::onMain(std::function<void(VXFFmpegPlayerViewController&)> work) {
    std::weak_ptr<VXFFmpegPlayerViewController> weak = ffmpegSelf();
    platform::RunLoop::main().post([weak, work = std::move(work)] {
        if (auto screen = weak.lock()) work(*screen);
    });
}

void VXFFmpegPlayerViewController::setPlayerDelegates() {
    _dropPlayerDelegateAfterClose = false;
    _videoPlayer->setDelegate(std::static_pointer_cast<VXFFmpegPlayerDelegate>(ffmpegSelf()));
    if (_ffmpegPlayerView)
        _ffmpegPlayerView->setDelegate(std::static_pointer_cast<VXPlayerViewDelegate>(self()));
}

std::shared_ptr<VXPlayerDelegate> VXFFmpegPlayerViewController::player() { return _videoPlayer; }
std::shared_ptr<VXPlayerView> VXFFmpegPlayerViewController::playerView() { return _ffmpegPlayerView; }

// ---- view life ----

void VXFFmpegPlayerViewController::loadView() {
    VXPlayerViewController::loadView();
    // The picture reaches up under the status bar.
    setWantsFullScreenLayout(true);
    const platform::Rect bounds = view()->bounds();
    _ffmpegPlayerView = VXFFmpegPlayerView::create(bounds);
    _ffmpegPlayerView->setAutoresizesSubviews(true);
    _ffmpegPlayerView->setBackgroundColor(platform::Color::blackColor());
    _ffmpegPlayerView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _ffmpegPlayerView->setDelegate(std::static_pointer_cast<VXPlayerViewDelegate>(self()));
    setView(_ffmpegPlayerView);
}

void VXFFmpegPlayerViewController::viewDidLoad() {
    VXPlayerViewController::viewDidLoad();
    _contentMode = 0;
    _videoPlayer->setOpenGLVersion(_ffmpegPlayerView->openGLVersion());
}

void VXFFmpegPlayerViewController::viewWillAppear(bool animated) {
    VXPlayerViewController::viewWillAppear(animated);
    // The player's reports and the overlay's events reach this screen again after a disappearance.
    setPlayerDelegates();
    VXAnalyticManager::start();
    hideLoadingMsg();
    _ffmpegPlayerView->setDownloadRecordHash(isLocalPlaying() ? std::nullopt : currentRecordHash());
    auto net = asNet(currentRecord());
    if (!isLocalPlaying() && net && !net->isOrdinaryTask())
        if (auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(net)) p2p->vipSearchAccTask();
}

void VXFFmpegPlayerViewController::viewDidAppear(bool animated) {
    VXPlayerViewController::viewDidAppear(animated);
    _reopenedAfterOpenFailure = false;
    reloadVideo();
}

void VXFFmpegPlayerViewController::viewWillDisappear(bool animated) {
    VXPlayerViewController::viewWillDisappear(animated);
    _ffmpegPlayerView->resetFrameBuffer();
    // A close still running reports its end to this screen: the player keeps its delegate until then.
    if (_bCloseVideo && !_bCloseFinished)
        _dropPlayerDelegateAfterClose = true;
    else
        _videoPlayer->setDelegate({});
    _ffmpegPlayerView->setDelegate({});
}

void VXFFmpegPlayerViewController::viewDidDisappear(bool animated) {
    VXPlayerViewController::viewDidDisappear(animated);
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

bool VXFFmpegPlayerViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    const int orientation = static_cast<int>(o);
    if (intOrientation() == 1 || intOrientation() == 2) return orientation == 1 || orientation == 2;
    return orientation == 3 || orientation == 4;
}

// A turn only prints its target here; the picture is fitted again while the turn animates.
void VXFFmpegPlayerViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to,
                                                                    double duration) {
    VXLOG(kLogArea, "willRotateToInterfaceOrientation:%d duration:%f\n", static_cast<int>(to), duration);
}

void VXFFmpegPlayerViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation,
                                                                             double) {
    _ffmpegPlayerView->setScaleMode(_contentMode);
}

// ---- load, play, close ----

void VXFFmpegPlayerViewController::reloadVideo() {
    _ffmpegPlayerView->resetFrameBuffer();
    _bRefreshBuffer = false;
    setPreviousAndNextButtonState();
    _ffmpegPlayerView->setDownloadRecordHash(isLocalPlaying() ? std::nullopt : currentRecordHash());
    _ffmpegPlayerView->setTotalTime(currentRecordDuration());
    _ffmpegPlayerView->setElapsedTime(currentRecordPlaybackProgress());
    loadVideo();
}

void VXFFmpegPlayerViewController::loadVideo() {
    ++_loadSerial;
    _bLoadVideoFinished = false;
    _bRefreshBuffer = false;
    _bCloseVideo = false;
    _bCloseFinished = false;
    _ffmpegPlayerView->enableControl(false);
    const bool local = detectIsLocalPlaying();
    showLoadingMsg();
    const auto url = currentRecordURL();
    if (url && _videoPlayer->loadMediaFile(*url, local, currentRecordPlaybackProgress())) {
        _videoPlayer->enableLoopFilter(
            VXPreferenceProxy::sharedVXPreferenceProxy()->enableVideoDecodeDeblock());
        return;
    }
    if (!url) VXLOG_ERROR(kLogArea, "url is null\n");
    const std::string key = refusedLoadKey(local);
    if (url && !_bCloseVideo) VXShowAlertWithDelegate(VXText::localString(key), {});
}

void VXFFmpegPlayerViewController::showLoadingMsg() {
    if (isLocalPlaying()) {
        updateLoadingViewMessage(VXText::localString("Loading"));
    } else {
        waitNetworkData(nullptr);
    }
}

void VXFFmpegPlayerViewController::hideLoadingMsg() {
    if (auto loading = loadingView()) loading->hide(false);
    _loadingText.clear();
}

void VXFFmpegPlayerViewController::updateLoadingViewMessage(const std::string& text) {
    auto loading = loadingView();
    if (!loading) return;
    loading->setDetailsLabelFont(platform::Font::boldSystemFontOfSize(VXIsPad() ? 20 : 14));
    loading->setDetailsLabelText(text);
    loading->show(false);
    _loadingText = text;
}

std::string VXFFmpegPlayerViewController::loadingText() const { return _loadingText; }

void VXFFmpegPlayerViewController::loadFinished(void*) {
    onMain([](VXFFmpegPlayerViewController& s) {
        s.hideLoadingMsg();
        s._ffmpegPlayerView->enableControl(true);
        s._ffmpegPlayerView->setButtonForPlayState(true);
        const double duration = s._videoPlayer->duration();
        s._ffmpegPlayerView->setTotalTime(duration);
        s.setCurrentRecordDuration(duration);
        s._bLoadVideoFinished = true;
        if (!s._bResignActive) {
            s.play();
        } else {
            s._bPlayAfterLoading = true;
            s.handleApplicationWillResignActiveNotification(platform::Notification{});
        }
    });
}

void VXFFmpegPlayerViewController::play() {
    VXPlayerViewController::play();
    playFinished();
}

void VXFFmpegPlayerViewController::playFinished() {
    _bShowLoadingView = false;
    onMain([](VXFFmpegPlayerViewController& s) {
        s.hideLoadingMsg();
        s._ffmpegPlayerView->enableControl(true);
        s._ffmpegPlayerView->setButtonForPlayState(true);
    });
}

void VXFFmpegPlayerViewController::pause() {
    VXPlayerViewController::pause();
    if (platform::RunLoop::isMainThread()) _ffmpegPlayerView->setButtonForPlayState(false);
    pauseFinished();
}

void VXFFmpegPlayerViewController::pauseFinished() {
    onMain([](VXFFmpegPlayerViewController& s) {
        s._ffmpegPlayerView->setButtonForPlayState(false);
        s._ffmpegPlayerView->enableForwardAndBackwardControl(true);
    });
}

void VXFFmpegPlayerViewController::saveCurrentPlaybackTime() {
    savePlaybackTime(_ffmpegPlayerView->currentElapsedTime(), _videoPlayer->duration());
}

double VXFFmpegPlayerViewController::playbackForward(bool forward) {
    double step = static_cast<double>(VXPreferenceProxy::sharedVXPreferenceProxy()->fastForwardTime());
    if (!forward) step = -step;
    double target = _videoPlayer->currentTime() + step;
    const double duration = _videoPlayer->duration();
    if (target > duration) target = duration - 3.0;
    // A clip shorter than 3 s would otherwise get a negative target.
    if (target < 0) target = 0;
    _videoPlayer->seekTime(target);
    return target;
}

void VXFFmpegPlayerViewController::playerProgressViewTouchUpInside(VXPlayerSlider& progress) {
    VXPlayerViewController::playerProgressViewTouchUpInside(progress);
    if (_bIgnoreVolumeChangeCozExit) return;
    _ffmpegPlayerView->setElapsedTime(_videoPlayer->duration() * progress.value());
    _ffmpegPlayerView->updateDownloadBlock();
    _ffmpegPlayerView->enableControl(_bLoadVideoFinished);
}

void VXFFmpegPlayerViewController::closeVideoWithExit(bool exit) {
    _bCloseVideo = true;
    const bool open = _bLoadVideoFinished;
    const double time = open ? _videoPlayer->currentTime() : 0;
    const double duration = open ? _videoPlayer->duration() : 0;
    _videoPlayer->closeVideo();
    onMain([time, duration, exit](VXFFmpegPlayerViewController& s) {
        if (s._bLoadVideoFinished) s.savePlaybackTime(time, duration);
        s._bLoadVideoFinished = false;
        s._ffmpegPlayerView->setElapsedTime(0);
        s._ffmpegPlayerView->setTotalTime(0);
        if (exit) s.VXPlayerViewController::doneButtonTouchUpInside();
    });
    if (!isLocalPlaying() && !_enterGigScreen) VXDownloadModel::sharedVXDownloadModel()->restartMission();
}

void VXFFmpegPlayerViewController::closeFinished(void*) {
    onMain([](VXFFmpegPlayerViewController& s) {
        s._ffmpegPlayerView->resetFrameBuffer();
        s._bCloseFinished = true;
        if (s._dropPlayerDelegateAfterClose) {
            s._dropPlayerDelegateAfterClose = false;
            s._videoPlayer->setDelegate({});
        }
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_VideoCloseDidFinished,
                                                                            s.ffmpegSelf());
    });
}

void VXFFmpegPlayerViewController::playbackDidFinish() { closeVideo(); }

// ---- tick ----

void VXFFmpegPlayerViewController::refreshTimerFired() {
    if (_bCloseVideo) return;
    if (_bShowLoadingView) {
        if (isLocalPlaying()) {
            updateLoadingViewMessage(VXText::localString("Loading"));
        } else if (isCloudAccleration()) {
            updateLoadingViewMessage(platform::stringWithFormat(
                "%@(%@ + %@)...%d%%", VXText::localString("Buffering"),
                currentRecordDownloadSpeedString().value_or(""),
                currentAccelerationSpeedString().value_or(""), _loadingProgress.load()));
        } else {
            updateLoadingViewMessage(platform::stringWithFormat(
                "%@(%@)...%d%%", VXText::localString("Buffering"),
                currentRecordDownloadSpeedString().value_or(""), _loadingProgress.load()));
        }
    } else {
        if (auto loading = loadingView()) loading->hide(true);
        _loadingText.clear();
    }
    if (!_bShowLoadingView && _bLoadVideoFinished) VXPlayerViewController::refreshTimerFired();
    if (!_ffmpegPlayerView->controlViewHidden()) _ffmpegPlayerView->updateDownloadBlock();
}

void VXFFmpegPlayerViewController::changeContentMode() {
    _contentMode = (_contentMode + 1) % 4;
    _ffmpegPlayerView->setScaleMode(_contentMode);
}

// ---- moves and acceleration ----

bool VXFFmpegPlayerViewController::setCloudAccelerationForRecord(
    const std::shared_ptr<VXNetDownloadRecord>& record, bool acceleration) {
    if (!record) return false;
    record->setIsAccelerated(record->canAccelerate() ? acceleration : false);
    if (!record->isOrdinaryTask())
        if (auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(record))
            p2p->vipSetTaskAccelerate(p2p->isAccelerated());
    return false;
}

void VXFFmpegPlayerViewController::resetCloudAcceleration() {
    auto net = asNet(currentRecord());
    if (net && !net->isOrdinaryTask())
        if (auto p2p = std::dynamic_pointer_cast<VXP2PDownloadRecord>(net)) p2p->vipSearchAccTask();
}

void VXFFmpegPlayerViewController::nextButtonTouchUpinside() {
    if (auto net = asNet(currentRecord());
        net && net->status() != kDownloadStatusDownloading && net->status() != kDownloadStatusWaiting)
        setCloudAccelerationForRecord(net, false);
    _reopenedAfterOpenFailure = false;
    VXPlayerViewController::nextButtonTouchUpinside();
    resetCloudAcceleration();
}

void VXFFmpegPlayerViewController::previousButtonTouchUpinside() {
    if (auto net = asNet(currentRecord());
        net && net->status() != kDownloadStatusDownloading && net->status() != kDownloadStatusWaiting)
        setCloudAccelerationForRecord(net, false);
    _reopenedAfterOpenFailure = false;
    VXPlayerViewController::previousButtonTouchUpinside();
    resetCloudAcceleration();
}

// ---- application state ----

void VXFFmpegPlayerViewController::handleApplicationWillResignActiveNotification(
    const platform::Notification&) {
    VXLOG(kLogArea, "ResignActive\n");
    _bResignActive = true;
    if (!_bLoadVideoFinished) return;
    s_playerStateWhenResignActive = _videoPlayer->state();
    // The core's pause returns once the graph has paused; the main thread does not wait for it, and the
    // screen shows the paused state from the main thread.
    std::weak_ptr<VXFFmpegPlayerViewController> weak = ffmpegSelf();
    platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::high)
        ->addOperationWithBlock([weak, core = player()] {
            if (core) core->pause();
            if (auto screen = weak.lock()) screen->pauseFinished();
        });
    _videoPlayer->destroyAudioService();
    VXLOG(kLogArea, "player pause\n");
}

void VXFFmpegPlayerViewController::handleApplicationDidBecomeActiveNotification(
    const platform::Notification&) {
    VXLOG(kLogArea, "BecomeActive\n");
    _bResignActive = false;
    if (!_bLoadVideoFinished || _bCloseVideo) return;
    _videoPlayer->createAudioService();
    if (s_playerStateWhenResignActive == 1 || _bPlayAfterLoading) {
        _bPlayAfterLoading = false;
        std::weak_ptr<VXFFmpegPlayerViewController> weak = ffmpegSelf();
        platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::high)
            ->addOperationWithBlock([weak] {
                if (auto screen = weak.lock()) screen->play();
            });
    }
    VXLOG(kLogArea, "s_playerStateWhenResignActive:%d \n", s_playerStateWhenResignActive.load());
}

void VXFFmpegPlayerViewController::handleApplicationEnterBackgroundNotification(
    const platform::Notification& n) {
    VXLOG(kLogArea, "do nothing, aNoti:%@\n", n.name);
}

void VXFFmpegPlayerViewController::handleApplicationWillEnterForgroundNotification(
    const platform::Notification& n) {
    VXLOG(kLogArea, "do nothing, aNoti:%@\n", n.name);
}

void VXFFmpegPlayerViewController::handleP2PInitCompleteNotification(const platform::Notification& n) {
    VXLOG(kLogArea, "do nothing, aNoti:%@\n", n.name);
}

// ---- player object events ----

void VXFFmpegPlayerViewController::setPrepareTexture(uint32_t textureWidth, uint32_t textureHeight,
                                                     uint32_t frameWidth, uint32_t frameHeight) {
    // The textures are prepared on this thread; the orientation step is posted without waiting, since the
    // main thread may itself be waiting in a pause for the graph thread.
    _ffmpegPlayerView->prepareTexture(textureWidth, textureHeight, frameWidth, frameHeight);
    onMain([=](VXFFmpegPlayerViewController& s) {
        s.UISetOpenGLTexture(textureWidth, textureHeight, frameWidth, frameHeight);
    });
}

void VXFFmpegPlayerViewController::UISetOpenGLTexture(uint32_t, uint32_t, uint32_t frameWidth,
                                                      uint32_t frameHeight) {
    const int current = static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
    if (frameWidth < frameHeight) {
        setIntOrientation(1);
        if (current != 1 && current != 2) UIDeviceAdditions::setInterfaceOrientation(1);
    } else {
        setIntOrientation(4);
        if (current != 3 && current != 4) UIDeviceAdditions::setInterfaceOrientation(4);
    }
    _ffmpegPlayerView->setScaleMode(_contentMode);
}

void VXFFmpegPlayerViewController::refreshWithVideoFrameBufferData(const AVFrame* frame) {
    if (!_bCloseVideo && _bLoadVideoFinished) _ffmpegPlayerView->refreshWithVideoFrameBufferData(frame);
    _bRefreshBuffer = true;
}

void VXFFmpegPlayerViewController::encounterError(const _EMSG* message) {
    const int code = message ? message->code : 0;
    std::string text;
    switch (code) {
        case -7:
            text = "此文件格式暂时不支持 !";
            break;
        case -6:
            text = VXText::localString("FFmpegNoCodecError");
            break;
        case -5:
            text = VXText::localString(isLocalPlaying() ? "VideoFileIsCorrupt" : "FFmpegIONetError");
            break;
        case -4:
            if (_bRefreshBuffer || _bCloseVideo) return;
            if (!_reopenedAfterOpenFailure.exchange(true)) {
                onMain([](VXFFmpegPlayerViewController& s) {
                    if (!s._bCloseVideo) s.reloadVideo();
                });
                return;
            }
            // The reopened item failed to open as well: the message of a refused load.
            text = VXText::localString(refusedLoadKey(isLocalPlaying()));
            break;
        case -3:
            text = VXText::localString("FFmpegLowMemory");
            break;
        default:
            text = VXText::localString("FFmpegError");
            break;
    }
    VXPostPlayerFailureMessage(text, kErrorMessageDelay);
    // Nothing of this item can play: the screen leaves as its message shows, as the done button leaves it,
    // unless the person has left it or moved to another item meanwhile.
    std::weak_ptr<VXFFmpegPlayerViewController> weak = ffmpegSelf();
    platform::RunLoop::main().postAfter(kErrorMessageDelay, [weak, load = _loadSerial.load()] {
        auto screen = weak.lock();
        if (screen && !screen->_bCloseVideo && screen->_loadSerial == load) screen->closeVideo();
    });
}

void VXFFmpegPlayerViewController::waitNetworkData(void*) {
    _loadingProgress = 0;
    _bShowLoadingView = true;
}

void VXFFmpegPlayerViewController::updateBufferingProgress(const int32_t* percent) {
    if (percent) _loadingProgress = *percent;
    _bShowLoadingView = true;
}

void VXFFmpegPlayerViewController::resumeFromWaitNetworkData(void*) {
    onMain([](VXFFmpegPlayerViewController& s) {
        s._bShowLoadingView = false;
        s.hideLoadingMsg();
    });
}

void VXFFmpegPlayerViewController::notifySeekPos(int64_t position) {
    if (isLocalPlaying()) return;
    VXLOG(kLogArea, "begin\n");
    if (auto hash = currentRecordHash())
        VexoNet::sharedVexoNet()->setDownloadPosWithHash(*hash, position, true);
    VXLOG(kLogArea, "end\n");
}

void VXFFmpegPlayerViewController::notifyReadIndex(int64_t position) {
    if (isLocalPlaying()) return;
    VXLOG(kLogArea, "begin\n");
    if (auto hash = currentRecordHash())
        VexoNet::sharedVexoNet()->setFileIndexPositionWithHash(*hash, position);
    VXLOG(kLogArea, "end\n");
}

void VXFFmpegPlayerViewController::getDownloadSpeed(int32_t* speed) {
    if (speed) *speed = static_cast<int32_t>(currentRecordDownloadSpeed());
}

}  // namespace vexo
