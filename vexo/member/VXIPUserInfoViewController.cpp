/*
 * Feeds the account view from the shared user record and the shared cloud storage session.
 * loadView copies the member's details into the view, and while the screen is on show a timer runs
 * updataUserInfo, which shows the figures already at hand and asks for new ones. Those come back
 * through sessionDidRefreshStorageWithResult, which passes them to the main thread. A tap on
 * log-out and a log-out notification both end in close.
 */
#include "vexo/member/VXIPUserInfoViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPUser.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;
}

std::shared_ptr<VXIPUserInfoViewController> VXIPUserInfoViewController::create() {
    auto screen = make<VXIPUserInfoViewController>();
    // init runs after make because it calls shared_from_this, which cannot be used before a
    // shared_ptr owns the object.
    screen->init();
    return screen;
}

void VXIPUserInfoViewController::init() {
    std::weak_ptr<VXIPUserInfoViewController> weak =
        std::static_pointer_cast<VXIPUserInfoViewController>(shared_from_this());
    _loginObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        NotificationName_LoginState, nullptr, [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->userLogNotification(n);
        });
}

// The observer and timer blocks hold weak pointers, so they do not delay this destructor; it still
// has to end both registrations.
VXIPUserInfoViewController::~VXIPUserInfoViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserver(_loginObserver);
    if (_userInfoUpdata) _userInfoUpdata->invalidate();
}

void VXIPUserInfoViewController::loadView() {
    VXViewController::loadView();
    _userInfoView = VXIPUserInfoView::create(view()->bounds());
    _userInfoView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _userInfoView->userDelegate = std::static_pointer_cast<VXIPUserInfoViewController>(shared_from_this());
    // The values must be in place before addSubviews, which copies them into the profile row.
    // Details missing from the user record become empty strings.
    auto user = VXIPUser::sharedVXIPUser();
    _userInfoView->userName = user->szUserName.value_or("");
    _userInfoView->userPetName = user->szPetName.value_or("");
    _userInfoView->userEmail = user->szUserEmail.value_or("");
    _userInfoView->vexoLevel = user->iVexoLevel;
    _userInfoView->isEmailChecked = user->chIsCheckedEmail != 0;
    _userInfoView->addSubviews();
    view()->addSubview(_userInfoView);
}

void VXIPUserInfoViewController::viewDidLoad() {
    VXViewController::viewDidLoad();
    setTitle(VXIPText::userInformation());
    auto user = VXIPUser::sharedVXIPUser();
    // The experience figures are in the user record already, so that bar is filled at once. The
    // cloud bar keeps its starting caption until updataUserInfo first runs.
    _userInfoView->growUpProgressWithValue(user->iVexoScores, user->iVexoNextLevel);
}

void VXIPUserInfoViewController::viewWillAppear(bool animated) {
    VXViewController::viewWillAppear(animated);
    std::weak_ptr<VXIPUserInfoViewController> weak =
        std::static_pointer_cast<VXIPUserInfoViewController>(shared_from_this());
    // The repeating timer first fires after a full interval, so this single call brings the
    // figures at 0.5 s instead of 2 s.
    platform::performOnMainThreadAfter(kFirstRefreshDelay, [weak] {
        if (auto s = weak.lock()) s->updataUserInfo();
    });
    // One timer, however often the screen appears.
    stopTimer();
    _userInfoUpdata = platform::Timer::scheduledTimer(kRefreshInterval, true, [weak](platform::Timer&) {
        if (auto s = weak.lock()) s->updataUserInfo();
    });
    platform::Application::sharedApplication()->setStatusBarHidden(false);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void VXIPUserInfoViewController::viewWillDisappear(bool animated) {
    VXViewController::viewWillDisappear(animated);
    auto session = CloudStorageSession::shareInstance();
    // The session is shared and outlives the screen, so the delegate is cleared to stop results
    // from coming here once the screen is off show.
    session->setDelegate({});
    stopTimer();
}

void VXIPUserInfoViewController::stopTimer() {
    if (_userInfoUpdata) _userInfoUpdata->invalidate();
    // Dropping the pointer also turns isRefreshing false and lets a repeated call find nothing to
    // stop.
    _userInfoUpdata.reset();
}

void VXIPUserInfoViewController::updataUserInfo() {
    auto session = CloudStorageSession::shareInstance();
    auto user = VXIPUser::sharedVXIPUser();
    // The cloud session id, as every other caller of the cloud storage session hands it.
    session->updateSession(user->szCloudSessionID.value_or(""), static_cast<std::int32_t>(user->iKey));
    // The delegate is set before the refresh starts, so that the result has somewhere to go. It is
    // set again on each run because viewWillDisappear clears it.
    session->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(
        std::static_pointer_cast<VXIPUserInfoViewController>(shared_from_this())));
    session->refreshStorage();
    // These are the figures the session holds now; the ones just asked for may arrive later
    // through the delegate call. _userInfoView must exist by this point, so loadView has to come
    // first.
    const auto space = session->space()->figures();
    _userInfoView->cloundProgressWithValue(space.used, space.total);
    _userInfoView->growUpProgressWithValue(user->iVexoScores, user->iVexoNextLevel);
}

void VXIPUserInfoViewController::sessionDidRefreshStorageWithResult(CloudStorageSession& session,
                                                                    std::int32_t result) {
    // Results other than 0 and 1 leave the bar with its last figures.
    if (result != 0 && result != 1) return;
    // The figures are taken here and copied into the block, so the main thread does not need the
    // session. The screen may be gone by the time the block runs, hence the weak pointer and the
    // check.
    const auto space = session.space()->figures();
    std::weak_ptr<VXIPUserInfoViewController> weak =
        std::static_pointer_cast<VXIPUserInfoViewController>(shared_from_this());
    platform::performOnMainThread(
        [weak, space] {
            auto s = weak.lock();
            if (!s || !s->_userInfoView) return;
            s->_userInfoView->cloundProgressWithValue(space.used, space.total);
            s->_userInfoView->setNeedsDisplay();
        },
        false);
}

// Tries the host in viewController first, then the navigation controller, and dismisses the screen
// itself when it has neither.
void VXIPUserInfoViewController::close() {
    if (viewController) {
        viewController->dismissViewControllerAnimated(true);
    } else if (auto nav = navigationController()) {
        nav->dismissViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

void VXIPUserInfoViewController::userDidLogout(VXIPUserInfoView&) {
    VXIPLoginViewController::logoutVIP();
    close();
}

void VXIPUserInfoViewController::userLogNotification(const platform::Notification& notification) {
    auto state = notification.objectAs<platform::Value>();
    // A notification without a value gives an empty text.
    const std::string text = state ? (*state)[LoginState].stringValue() : "";
    // rfind with position 0 tests the start of the text alone, so a state may carry more text
    // after its name and still match.
    auto startsWith = [&text](const char* prefix) { return text.rfind(prefix, 0) == 0; };
    if (startsWith(LoginSucceed)) return;
    if (startsWith(ForceLogout) || startsWith(Logout)) {
        close();
        // Stops the refreshes at once, without waiting for viewWillDisappear.
        stopTimer();
        return;
    }
    if (startsWith("LoginFailed")) {
        VXLOG(kLog, "login failed??? %s\n", text.c_str());
        return;
    }
    VXLOG(kLog, "WHAT is it 7??? %s\n", text.c_str());
}

}  // namespace vexo
