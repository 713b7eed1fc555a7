/*
 * Runs one remote playing session on a connected television. A caller stores the media with
 * setMediaName and presents the panel; startControl then resets the session flags, and startPlay
 * sends the media and starts polling. Answers come back through didReceivePlayInfo, which moves
 * the panel between three states: 0 for the media handed over, 1 for waiting or ended, 2 for
 * something else playing. Button presses arrive in controlAction and slider releases in
 * sliderAction. endControl closes the session and gives up the status delegate, which initStatus
 * takes again.
 */
#include "vexo/multiscreen/NScreenCtrlViewController.h"

#include <mutex>

#include "platform/base/PercentEscape.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/multiscreen/NScreenControlModel.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/multiscreen/VXNScreenLayout.h"
#include "vexo/multiscreen/VXNScreenText.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/uikit/VXScrollLabel.h"

namespace vexo {

namespace {

// The result holds at least one part, so callers may read element 0 unchecked. Empty parts are
// kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Reads the leading digits, so "12ab" gives 12. Text without a number, or one too large for long
// long, makes stoll throw and ends as 0, which keeps a malformed device answer from raising an
// exception in the caller.
long long number(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (...) {
        return 0;
    }
}

// The search goes on behind the inserted text, so a replacement is not scanned again. The searched
// text must not be empty, because an empty one matches at every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

int statusBar() { return VXResouce::statusBarOrientation(); }

}  // namespace

// setUp runs after make because it needs shared_from_this, which does not work inside a
// constructor. The mutex is not recursive, so nothing reached from setUp may call this function
// again.
std::shared_ptr<NScreenCtrlViewController> NScreenCtrlViewController::sharedNScreenCtrlViewController() {
    static std::mutex creation;
    std::lock_guard lock(creation);
    return platform::Singletons::get<NScreenCtrlViewController>([] {
        auto screen = platform::ViewController::make<NScreenCtrlViewController>();
        screen->setUp();
        return screen;
    });
}

NScreenCtrlViewController::NScreenCtrlViewController() = default;

// The observers were registered with this object as owner, so one call drops them. A running timer
// and a pending delayed start are cancelled as well, so neither stays scheduled for an object that
// is gone.
NScreenCtrlViewController::~NScreenCtrlViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_getPlayInfoTimer) _getPlayInfoTimer->invalidate();
    if (_pollStartToken) platform::cancelDelayedPerform(_pollStartToken);
}

// The callbacks capture a weak pointer: the controller owns the panel and the model, so a strong
// one stored there would form a cycle and keep the destructor from running. Both are created
// before the observers are registered, because the observer bodies use them without a null check.
void NScreenCtrlViewController::setUp() {
    auto self = std::static_pointer_cast<NScreenCtrlViewController>(shared_from_this());
    std::weak_ptr<NScreenCtrlViewController> weak = self;
    NScreenConnectModel::shareNScreenConnectModel()->setStatusDelegate(
        std::static_pointer_cast<NScreenStatusDelegate>(self));

    _nscreenControlView = NScreenControlView::create();
    _nscreenControlView->initControlWithTarget([weak](platform::Control& sender) {
        if (auto s = weak.lock()) s->controlAction(sender);
    });
    _nscreenControlView->setSliderDragEndWithTarget([weak] {
        if (auto s = weak.lock()) s->sliderAction();
    });
    setView(_nscreenControlView);
    _nscreenControlView->refreshLayoutWithOrientation(statusBar());

    _nscreenControlModel = NScreenControlModel::create();
    // A callback rather than a copied text, so the model reads the name current at the time it
    // asks, also after a later setMediaName.
    _nscreenControlModel->setCurrentMediaName([weak] {
        auto s = weak.lock();
        return s ? s->_mediaName : std::string();
    });

    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        platform::ApplicationWillEnterForegroundNotification, nullptr,
        [weak](const platform::Notification&) {
            auto s = weak.lock();
            if (!s) return;
            s->startPlayInfoPoll(1.0);
            NScreenConnectModel::shareNScreenConnectModel()->reachabilityWifi();
        },
        this);
    // Polling pauses while the application is inactive; the foreground observer above starts it
    // again after one second.
    center->addObserver(
        platform::ApplicationWillResignActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->stopPlayInfoPoll();
        },
        this);
    center->addObserver(
        platform::ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto s = weak.lock())
                s->_nscreenControlView->refreshLayoutWithOrientation(
                    n.userInfo[platform::ApplicationStatusBarOrientationUserInfoKey].intValue());
        },
        this);
}

// Only stores the values; the device hears nothing until startPlay reads them. The start time is
// in seconds.
void NScreenCtrlViewController::setMediaName(const std::string& name, const std::string& url,
                                             double startTime) {
    _mediaName = name;
    _mediaUrl = url;
    _starttime = startTime;
}

void NScreenCtrlViewController::showWithViewController(
    const std::shared_ptr<platform::ViewController>& controller) {
    if (!controller) return;
    auto self = std::static_pointer_cast<NScreenCtrlViewController>(shared_from_this());
    auto navigation = platform::NavigationController::create(self);
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    navigation->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    _nscreenControlView->refreshLayoutWithOrientation(statusBar());
    controller->presentViewController(navigation, true);
    // The presentation container is looked up after presenting, and its superview is preferred as
    // the view to resize. If there is no container, the sheet keeps its default frame and control
    // starts all the same.
    if (auto container = navigation->presentationContainer()) {
        if (auto holder = container->superview() ? container->superview() : container) {
            holder->setFrame(VXNScreenLayout::base_view_rectWithOrientation(statusBar()));
            if (auto view = controller->view()) holder->setCenter(view->center());
        }
    }
    startControl();
}

// Call this before a new session that follows endControl: endControl clears the status delegate,
// and neither showWithViewController nor startControl sets it again. Without it no play info or
// connection events arrive here.
void NScreenCtrlViewController::initStatus() {
    _nscreenControlView->setHidden(false);
    NScreenConnectModel::shareNScreenConnectModel()->setStatusDelegate(
        std::static_pointer_cast<NScreenStatusDelegate>(
            std::static_pointer_cast<NScreenCtrlViewController>(shared_from_this())));
}

void NScreenCtrlViewController::startControl() {
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
    auto device = NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice();
    // Without a connected device the flags, the panel and the running poll stay as they were.
    if (!device || !device->connected()) return;
    _nscreenControlModel->setConnectedDevice(device);
    // The device is not asked for its mute and pause state. Both flags start as off and are then
    // flipped locally by the buttons.
    _bmute = false;
    _bpause = false;
    // True means that no end is waiting to be announced. The first answer other than END sets it
    // to false, so an END that arrives before any progress shows no toast.
    _bFinishPlay = true;
    _nscreenControlView->setHidden(false);
    _bPlaying = true;
    _nscreenControlView->setMute(false);
    _nscreenControlView->setPause(false);
    _nscreenControlView->setStatus(1);
    _nscreenControlView->refreshLayoutWithOrientation(statusBar());
    startPlay();
}

void NScreenCtrlViewController::startPlay() {
    _bFinishPlay = true;
    // The fraction is cut off: 90.7 seconds starts at 90.
    const int start = static_cast<int>(_starttime);
    if (StringMovie::isAudioFile(_mediaName)) {
        _nscreenControlModel->startAudioWithUrl(_mediaUrl, _mediaName, start);
    } else {
        // The flag is 1 for both forms of the program's own links and 0 for any other URL.
        const int flag = StringNet::isVexoURL(_mediaUrl) || StringNet::isVexoHttpURL(_mediaUrl) ? 1 : 0;
        _nscreenControlModel->startVideoWithUrl(_mediaUrl, _mediaName, start, flag);
    }
    _nscreenControlView->videoNameLabel()->setText(_mediaName);
    stopPlayInfoPoll();
    _nscreenControlView->setStatus(1);
    // The first question waits two seconds after the play command; until an answer with progress
    // arrives the panel keeps status 1.
    startPlayInfoPoll(2.0);
}

// Stops the earlier poll first, so there is one at most. With a delay of 2 the questions go out
// after 2, 3, 4 seconds and so on; with 0 the first goes out before this method returns.
void NScreenCtrlViewController::startPlayInfoPoll(double delay) {
    stopPlayInfoPoll();
    std::weak_ptr<NScreenCtrlViewController> weak =
        std::static_pointer_cast<NScreenCtrlViewController>(shared_from_this());
    // The poll asks at once, then every second.
    auto poll = [weak] {
        auto s = weak.lock();
        if (!s) return;
        // The delayed call has now been used up. Clearing its token keeps stopPlayInfoPoll from
        // cancelling a spent one and hands the polling state over to the timer.
        s->_pollStartToken = 0;
        s->_nscreenControlModel->getPlayInfo();
        s->_getPlayInfoTimer = platform::Timer::scheduledTimer(1.0, true, [weak](platform::Timer&) {
            if (auto s2 = weak.lock()) s2->_nscreenControlModel->getPlayInfo();
        });
    };
    if (delay <= 0)
        poll();
    else
        _pollStartToken = platform::performOnMainThreadAfter(delay, poll);
}

// A poll is either waiting for its delayed start or running on the timer, so both are covered.
// Calling this with no poll active does nothing.
void NScreenCtrlViewController::stopPlayInfoPoll() {
    if (_pollStartToken) {
        platform::cancelDelayedPerform(_pollStartToken);
        _pollStartToken = 0;
    }
    if (_getPlayInfoTimer) {
        _getPlayInfoTimer->invalidate();
        _getPlayInfoTimer.reset();
    }
}

// Also true during the delay before the first question.
bool NScreenCtrlViewController::isPolling() const {
    return _pollStartToken != 0 || _getPlayInfoTimer != nullptr;
}

bool NScreenCtrlViewController::Hidden() const { return _nscreenControlView->Hidden(); }

// Also drops the quit delegate. Until a new one is set, the stop button informs nobody and the
// quit button posts the notification instead.
void NScreenCtrlViewController::hide() {
    _nscreenControlView->hide();
    _nscreenQuitDelegate.reset();
}

void NScreenCtrlViewController::maximize() { _nscreenControlView->maximize(); }

// The program's own links carry a movie name that is extracted; the HTTP form is first turned into
// the native form, and the result is empty if that fails. Other URLs give their last path part.
std::string NScreenCtrlViewController::displayNameForUrl(const std::string& url) const {
    if (StringNet::isVexoURL(url)) return StringMovie::movieName(url).value_or("");
    if (StringNet::isVexoHttpURL(url)) {
        if (auto own = StringURLTransform::urlHttp2Vexo(url))
            return StringMovie::movieName(*own).value_or("");
        return {};
    }
    std::string path = url;
    // The query goes first, since it may contain slashes itself, then trailing slashes:
    // "/films/a.mp4?x=b/c" gives "a.mp4" and "/films/" gives "films".
    const std::size_t query = path.find_first_of("?#");
    if (query != std::string::npos) path.resize(query);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The answer is a dictionary of which one entry is read: the key is the message type as a number
// and the value is the text. Times arrive in milliseconds and are kept in whole seconds.
void NScreenCtrlViewController::didReceivePlayInfo(const platform::Value& info) {
    const platform::Value::Dictionary* entries = info.dictionaryValue();
    if (!entries || entries->empty()) return;
    const auto& [key, value] = *entries->begin();
    const std::string text = value.stringValue();
    const long long type = number(key);
    bool finished = false;
    long long duration = 0, position = 0;
    std::string url;
    if (type == 61454) {
        // Fields are separated by semicolons: duration, position, a third that is not read, then
        // the URL. "5400000;90000;x;/a.mp4" gives 5400 and 90 seconds. With fewer than three
        // fields both times stay 0, which counts as still waiting.
        const std::vector<std::string> fields = split(text, ';');
        finished = fields[0] == "END";
        if (!finished && fields.size() >= 3) {
            duration = number(fields[0]) / 1000;
            position = number(fields[1]) / 1000;
            // Three fields carry no URL: the answer is taken as the media handed over.
            url = StringMovie::isAudioFile(_mediaName) || fields.size() < 4 ? _mediaName : fields[3];
            // Stored before the checks for a hidden panel and a dragged slider, so the quit button
            // can report the last position even when the panel was not updated.
            _currentPlayTime = static_cast<int>(position);
        }
    } else {
        // The other message types carry one "key=value" pair per line, or END.
        finished = split(text, ';')[0] == "END";
        if (!finished) {
            bool haveUrl = false;
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find_first_of("\r\n", start);
                if (end == std::string::npos) end = text.size();
                const std::string line = text.substr(start, end - start);
                // Advanced before the continue below, so a line without "=" cannot stall the loop.
                // A "\r\n" pair yields an empty line, which is skipped the same way.
                start = end + 1;
                // Splitting at the first "=" keeps a URL whole: "url=/a?x=1" gives the value
                // "/a?x=1".
                const std::size_t eq = line.find('=');
                if (eq == std::string::npos) continue;
                const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
                if (k == "url") {
                    url = v;
                    haveUrl = true;
                } else if (k == "duration") {
                    duration = number(v) / 1000;
                } else if (k == "position") {
                    position = number(v) / 1000;
                }
            }
            if (!haveUrl) url = _mediaName;
            _currentPlayTime = static_cast<int>(position);
        }
    }
    if (!finished) {
        // Any answer other than END arms the finish toast, even while the panel is hidden.
        _bFinishPlay = false;
        if (_nscreenControlView->Hidden()) return;
        // Both times at zero mean that the device has not begun to play yet.
        if (duration == 0 && position == 0) {
            _nscreenControlView->setStatus(1);
            return;
        }
        // Writing the position now would pull the slider away from the finger.
        if (_nscreenControlView->isDraggingSlider()) return;
        // A URL that cannot be decoded is compared as it came. The folder name needs the extra
        // step for its plus sign: "Private+Documents/a%20b.mp4" becomes "Private Documents/a
        // b.mp4".
        std::string decoded = platform::replacePercentEscapes(url).value_or(url);
        replaceAll(decoded, "Private+Documents", "Private Documents");
        if (decoded == _mediaUrl) {
            _nscreenControlView->setStatus(0);
            _nscreenControlView->videoNameLabel()->setText(_mediaName);
        } else {
            // Something other than the stored media is playing, so the name comes from the
            // reported URL.
            _nscreenControlView->setStatus(2);
            _nscreenControlView->videoNameLabel()->setText(displayNameForUrl(decoded));
        }
        _nscreenControlView->setCurrentPosition(static_cast<std::int32_t>(position),
                                                static_cast<std::int32_t>(duration));
        return;
    }
    // The poll goes on after the end and may bring END every second; the flag limits the toast to
    // one. With the panel hidden the flag stays false, so a later END can still show the toast
    // once the panel is visible.
    if (!_bFinishPlay) {
        _nscreenControlView->setStatus(1);
        if (!_nscreenControlView->Hidden() && _bPlaying) {
            showToast(VXNScreenText::finishPlayText());
            _bFinishPlay = true;
        }
    }
}

void NScreenCtrlViewController::showToast(const char* text) {
    VXAlertView::create(VXNScreenLayout::lose_connect_alert(), text)->show();
}

// Polling stops here and is resumed by didReConnect; _bPlaying stays set so that it knows a
// session is open.
void NScreenCtrlViewController::didLoseConnect() {
    _nscreenControlView->setStatus(1);
    stopPlayInfoPoll();
    if (!_nscreenControlView->Hidden() && _bPlaying) showToast(VXNScreenText::loseConnectText());
}

// The control model is given the connection model's current device before the poll asks its first
// question, which happens at once.
void NScreenCtrlViewController::didReConnect() {
    _nscreenControlModel->setConnectedDevice(
        NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice());
    if (_bPlaying) startPlayInfoPoll(0);
}

// Only a loss is handled, and it leaves the poll running. The return of WiFi changes nothing here.
void NScreenCtrlViewController::wifiConnectDidChange(bool reachable) {
    if (reachable) return;
    if (!_nscreenControlView->Hidden() && _bPlaying) {
        _nscreenControlView->setStatus(1);
        showToast(VXNScreenText::loseConnectText());
    }
}

// The stop command goes out first, while the device is still held, and only if it is connected.
// _currentPlayTime is left alone, because the quit button reads it afterwards.
void NScreenCtrlViewController::endControl() {
    auto device = NScreenConnectModel::shareNScreenConnectModel()->ConnectDevice();
    if (device && device->connected()) _nscreenControlModel->stopPlay();
    stopPlayInfoPoll();
    _nscreenControlView->dismiss();
    _bPlaying = false;
    NScreenConnectModel::shareNScreenConnectModel()->setStatusDelegate({});
    stopPlayInfoPoll();
}

// The control's tag selects the action; unknown tags are ignored.
void NScreenCtrlViewController::controlAction(platform::Control& sender) {
    auto& panel = *_nscreenControlView;
    switch (sender.tag()) {
        case 1000: {
            // The cast is unchecked, so tag 1000 must belong to a slider. While it moves only the
            // panel follows; the seek is sent by sliderAction on release.
            auto& slider = static_cast<platform::Slider&>(sender);
            panel.setCurrentPosition(static_cast<std::int32_t>(slider.value()),
                                     static_cast<std::int32_t>(slider.maximumValue()));
            break;
        }
        case 1001:
            _nscreenControlModel->volumeUp();
            // Changing the volume in either direction counts as leaving mute.
            _bmute = false;
            panel.setMute(false);
            break;
        case 1002:
            _nscreenControlModel->volumeDown();
            _bmute = false;
            panel.setMute(false);
            break;
        case 1003:
            // Sends the state to reach, then flips the flag: from unmuted it sends 1 and the flag
            // becomes true.
            _nscreenControlModel->volumeMute(_bmute ? 0 : 1);
            _bmute = !_bmute;
            panel.setMute(_bmute);
            break;
        case 1004: {
            endControl();
            if (auto delegate = _nscreenQuitDelegate.lock()) delegate->playClientStatus();
            break;
        }
        case 1005:
            // The command is a toggle without a state, so _bpause only mirrors the number of
            // presses since startControl.
            _nscreenControlModel->pauseResume();
            _bpause = !_bpause;
            panel.setPause(_bpause);
            break;
        case 1006: {
            // The session is closed before the delegate hears of it, so isPlaying is already false
            // in its callback. A missing delegate, or one without the callback, leads to the
            // notification.
            endControl();
            auto delegate = _nscreenQuitDelegate.lock();
            if (delegate && delegate->respondsToPlayNScreenStatus())
                delegate->playNScreenStatus(_currentPlayTime);
            else
                platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_playnscreenstatus);
            break;
        }
        case 1007:
            maximize();
            break;
        case 1008:
            hide();
            break;
        default:
            break;
    }
}

void NScreenCtrlViewController::sliderAction() {
    _nscreenControlView->endDragSlider();
    // Restarting the poll with two seconds of delay gives the device time to seek; an answer with
    // the old position would move the slider back.
    stopPlayInfoPoll();
    startPlayInfoPoll(2.0);
    _nscreenControlModel->seektoPosition(static_cast<int>(_nscreenControlView->progressSlider()->value()));
}

}  // namespace vexo
