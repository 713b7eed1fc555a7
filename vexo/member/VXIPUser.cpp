/*
 * Signs the member in when the engine reports its start, then polls the engine and turns its
 * answer codes into sign-outs, notifications and alerts. sharedVXIPUser() makes the object and
 * then runs start(), which registers the observers. A network loss sets bIsForcedLogout, which
 * lets networkConnected() start two timers: one repeats the background login, the other takes the
 * offline alert down. Each of the two stops itself once chStatus() is 0, the signed-in value.
 */
#include "vexo/member/VXIPUser.h"

#include <cstring>

#include "p2p/core/VexoNetRecords.h"
#include "platform/base/Format.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/NetworkReachabilityMonitor.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/netmodule/VexoNet.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;

// The buffer handed to the engine on each poll; VXIPUser's own fields are copies of it.
USERINFO g_record{};

// A text field of the record: up to its first zero byte or its end; none when not UTF-8.
VXIPUser::Text recordText(const void* bytes, std::size_t size) {
    const char* p = static_cast<const char*>(bytes);
    // strnlen keeps the read inside the field even when no zero byte ends it: a 4-byte field
    // holding "abcd" gives all four characters, "ab" followed by a zero gives two. An empty field
    // gives an empty string, not none.
    const std::string text(p, strnlen(p, size));
    // One invalid sequence, such as a multi-byte character cut off at the field's end, discards
    // the whole text.
    if (!platform::isValidUtf8(text)) return std::nullopt;
    return text;
}
}  // namespace

void postLoginState(const std::string& value) {
    auto state = std::make_shared<platform::Value>(
        platform::Value::dictionary({{LoginState, platform::Value(value)}}));
    platform::NotificationCenter::defaultCenter()->postNotificationName(NotificationName_LoginState, state);
}

USERINFO& VXIPUser::memberRecord() { return g_record; }

std::shared_ptr<VXIPUser> VXIPUser::sharedVXIPUser() {
    // The hook is added once per process, however often this function is called; it zeroes the
    // record so that a former member's data does not outlive a reset.
    static std::once_flag hook;
    std::call_once(hook, [] { platform::Singletons::addResetHook([] { g_record = USERINFO{}; }); });
    bool made = false;
    auto user = platform::Singletons::get<VXIPUser>([&] {
        made = true;
        return std::make_shared<VXIPUser>();
    });
    // Only the call that made the object starts it. start() cannot move into the constructor:
    // weak_from_this() is empty until a shared_ptr owns the object, and the handlers would then do
    // nothing.
    if (made) user->start();
    return user;
}

VXIPUser::~VXIPUser() {
    // Matches the owner argument given to addObserver() in start(); both must name the same
    // object.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_pollTimer) _pollTimer->invalidate();
    if (_reloginTimer) _reloginTimer->invalidate();
    if (alertViewDismissTimer) alertViewDismissTimer->invalidate();
}

void VXIPUser::start() {
    auto center = platform::NotificationCenter::defaultCenter();
    // The handlers hold a weak pointer, so being registered does not keep the object alive, and a
    // late notification finds nothing to call.
    std::weak_ptr<VXIPUser> weak = weak_from_this();
    // Every handler runs on the main thread. The engine posts its start from its start thread, which waits
    // there until the automatic login and the poll have started; the network notifications are posted on.
    auto onMain = [weak](void (VXIPUser::*method)(), bool wait) {
        return [weak, method, wait](const platform::Notification&) {
            platform::performOnMainThread(
                [weak, method] {
                    if (auto self = weak.lock()) ((*self).*method)();
                },
                wait);
        };
    };
    center->addObserver(NotificationP2PInitComplete, nullptr, onMain(&VXIPUser::initP2PComplete, true), this);
    center->addObserver(NetworkReachabilityNetworkStatusReachableNotification, nullptr,
                        onMain(&VXIPUser::networkConnected, false), this);
    center->addObserver(NetworkReachabilityNetworkStatusNotReachableNotification, nullptr,
                        onMain(&VXIPUser::networkUnConnected, false), this);
    // Queued after the observers are registered, so the monitor's first report is not missed.
    platform::performOnMainThread([] { NetworkReachabilityMonitor::sharedMonitor()->start(); }, false);
}

void VXIPUser::copyFromRecord(const USERINFO& r) {
    // sizeof supplies the bound for recordText(), so these record fields must remain arrays; a
    // pointer would yield the pointer's size instead.
    szSessionID = recordText(r.sessionId, sizeof r.sessionId);
    szCloudSessionID = recordText(r.cloudSessionId, sizeof r.cloudSessionId);
    szUserName = recordText(r.userName, sizeof r.userName);
    szPetName = recordText(r.nickName, sizeof r.nickName);
    szUserEmail = recordText(r.email, sizeof r.email);
    iVexoLevel = r.userLevel;
    iVexoScores = r.score;
    iVexoNextLevel = r.nextLevelPoints;
    iKey = r.keyWord;
    chIsCheckedEmail = r.emailValidated;
}

void VXIPUser::initP2PComplete() { VIPLogin(); }

void VXIPUser::VIPLogin() {
    VXIPViewController::loginVIP();
    // A repeated call signs in again but keeps the existing poll timer, so polls never double up.
    if (_pollTimer) return;
    std::weak_ptr<VXIPUser> weak = weak_from_this();
    _pollTimer = platform::Timer::scheduledTimer(kPollInterval, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->timerCheckUserStatus();
    });
}

void VXIPUser::timerCheckUserStatus() {
    USERINFO& record = memberRecord();
    const int code = VexoNet::sharedVexoNet()->vipUserInfo(&record);
    // A record that holds a signed-in member is copied, whatever the code (the engine leaves the record
    // as it was when it answers with another code).
    if (record.loginState == 0) copyFromRecord(record);
    switch (code) {
        // The account was signed in on another machine. This case posts ForceLogout and tells the
        // member why; the two cases below post Logout without an alert.
        case -9: {
            VXLOG(kLog, "FORCE DOWN BECAUSE OTHER LOGIN 1!!!\n");
            VXIPViewController::logoutVIP();
            postLoginState(ForceLogout);
            auto alert = platform::AlertView::create(
                "",
                platform::stringWithFormat("%@已经在另一台机器上登录，您被迫退出登录！",
                                           szUserName.value_or("")),
                weak_from_this(), "确定");
            alert->show();
            break;
        }
        case -10:
            VXLOG(kLog, "FORCE DOWN BECAUSE USER_STATUS_OFF_LINE!!!\n");
            VXIPViewController::logoutVIP();
            postLoginState(Logout);
            break;
        case -2:
            VXLOG(kLog, "FORCE DOWN BECAUSE USER_STATUS_LOGIN_FAILED!!!\n");
            VXIPViewController::logoutVIP();
            postLoginState(Logout);
            break;
        // Any other code leaves the sign-in state alone.
        default:
            break;
    }
}

void VXIPUser::networkUnConnected() {
    // A repeated loss report stops here, because the first one set the status to 255; the member
    // sees one alert and observers get one Logout.
    if (!bLoginSuccess()) return;
    // networkConnected() signs in again only when this is set.
    bIsForcedLogout = true;
    setChStatus(255);
    offLineAlert = platform::AlertView::create("", VXIPText::netDisconnectLogout(), weak_from_this(), "确定");
    offLineAlert->show();
    // The engine is not told, and the cloud storage session keeps its tree.
    postLoginState(Logout);
}

void VXIPUser::networkConnected() {
    // Ignores the network when no loss ended a sign-in, and also when the member signed out by
    // choice, who must not be signed in again unasked.
    if (!bIsForcedLogout || bIsActiveLogout) return;
    std::weak_ptr<VXIPUser> weak = weak_from_this();
    // Further reachable reports keep the running timer, so login attempts do not pile up. Example:
    // with tries at 7 and 14 s and success at 15 s, the alert timer notices at 16 s and this one
    // stops at 21 s.
    if (!_reloginTimer) {
        _reloginTimer = platform::Timer::scheduledTimer(kReloginInterval, true, [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->auTologin();
        });
    }
    // The old timer is stopped before its pointer is replaced, or it would go on firing beside the
    // new one.
    if (alertViewDismissTimer) alertViewDismissTimer->invalidate();
    alertViewDismissTimer =
        platform::Timer::scheduledTimer(kAlertDismissInterval, true, [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->useLoginSuccess();
        });
}

void VXIPUser::auTologin() {
    if (chStatus() != 0) {
        auToVIPLogin();
        return;
    }
    if (_reloginTimer && _reloginTimer->isValid()) {
        _reloginTimer->invalidate();
        // Clearing the pointer matters as much as stopping the timer: networkConnected() makes a
        // new one only when it is null, so the next outage depends on it.
        _reloginTimer.reset();
    }
}

void VXIPUser::auToVIPLogin() { VXIPViewController::auToLoginVIP(); }

void VXIPUser::useLoginSuccess() {
    if (chStatus() != 0) return;
    if (alertViewDismissTimer && alertViewDismissTimer->isValid()) {
        alertViewDismissTimer->invalidate();
        alertViewDismissTimer.reset();
    }
    // The member may have closed the alert already, hence the visibility test.
    if (offLineAlert && offLineAlert->isVisible()) offLineAlert->dismissWithClickedButtonIndex(0, false);
}

}  // namespace vexo
