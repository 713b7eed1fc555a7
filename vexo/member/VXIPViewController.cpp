/*
 * Gathers the ways into the member features: signing in again from stored details, logging out,
 * and presenting the login, cloud storage and account screens. Both sign-in calls end in
 * loginWithStored, which takes the account and digest from the user defaults, falls back on a
 * digest kept in memory, and hands them to a login screen. The present calls pass a factory to one
 * of two overloads, which wrap the new screen in a navigation controller, add a button that closes
 * it and present it; the overload with a frame also sizes a sheet.
 */
#include "vexo/member/VXIPViewController.h"

#include <map>
#include <mutex>

#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPCloundViewController.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXIPUserInfoViewController.h"
#include "vexo/uikit/VXScreenBars.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;

// Digests of accounts signed in without remember-password, for this process only.
struct InMemoryDigests {
    // Guards byAccount; each function that touches the map takes it first.
    std::mutex lock;
    std::map<std::string, std::string> byAccount;
};
std::shared_ptr<InMemoryDigests> digests() { return platform::Singletons::get<InMemoryDigests>(); }
}  // namespace

void VXIPViewController::rememberInMemory(const std::string& account, const std::string& digest) {
    auto d = digests();
    std::lock_guard<std::mutex> guard(d->lock);
    // A later sign-in with the same account replaces its earlier digest.
    d->byAccount[account] = digest;
}

void VXIPViewController::forgetInMemory(const std::string& account) {
    auto d = digests();
    std::lock_guard<std::mutex> guard(d->lock);
    // Erasing an account that has no digest here does nothing.
    d->byAccount.erase(account);
}

std::optional<std::string> VXIPViewController::digestInMemory(const std::string& account) {
    auto d = digests();
    std::lock_guard<std::mutex> guard(d->lock);
    auto found = d->byAccount.find(account);
    if (found == d->byAccount.end()) return std::nullopt;
    // Returns a copy, because a reference into the map could be changed or erased by another
    // thread once the lock is released.
    return found->second;
}

std::shared_ptr<VXIPUser> VXIPViewController::shareVIPUser() { return VXIPUser::sharedVXIPUser(); }

void VXIPViewController::clearCloudStorage() { CloudStorageSession::shareInstance()->clear(); }

void VXIPViewController::loginVIP() {
    auto state = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(
        VXIPLoginViewController::kCheckBoxStateKey);
    // Without a stored check box state, or with isAutoLogin off, nothing is started. auToLoginVIP
    // does not ask for this setting and marks its attempt as one after going off line.
    if (!state || !(*state)["isAutoLogin"].boolValue()) return;
    loginWithStored(false);
}

void VXIPViewController::auToLoginVIP() { loginWithStored(true); }

void VXIPViewController::loginWithStored(bool afterOffLine) {
    // A status of 0 ends the attempt before stored details are read.
    if (VXIPUser::sharedVXIPUser()->chStatus() == 0) return;
    std::string account, digest;
    if (auto stored = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(
            VXIPLoginViewController::kUserDefaultKey)) {
        account = (*stored)["Account"].stringValue();
        digest = (*stored)["Password"].stringValue();
    }
    // An account signed in without remembering its password keeps its digest in memory only.
    if (digest.empty()) digest = digestInMemory(account).value_or("");
    // Both parts are needed. If the defaults hold the account abc with an empty password, the
    // attempt goes on while memory has a digest for abc; after a restart that memory is empty and
    // it ends here.
    if (account.empty() || digest.empty()) {
        VXLOG(kLog, "WHY account or encryptPassword is NULL? \n");
        return;
    }
    // The login screen is used for its sign-in code and is not presented here. The flag is set
    // first so that it is in place when the sign-in starts.
    auto screen = VXIPLoginViewController::create();
    screen->setIsAutoLoginAfterOffLine(afterOffLine);
    screen->loginWithAccount(account, digest);
}

void VXIPViewController::logoutVIP() { VXIPLoginViewController::logoutVIP(); }

namespace {
// Closes the whole modal presentation the screen sits in.
platform::Control::Action backAction(const std::shared_ptr<platform::ViewController>& screen) {
    // The screen's bar button holds this action, so a strong pointer to the screen would form a
    // cycle and keep it alive after closing.
    std::weak_ptr<platform::ViewController> weak = screen;
    return [weak](platform::Control&, platform::Event*) {
        auto s = weak.lock();
        if (!s) return;
        // The navigation controller is looked up at the tap, and dismissing through it closes the
        // screen together with its bar.
        if (auto nav = s->navigationController())
            nav->dismissViewControllerAnimated(true);
        else
            s->dismissViewControllerAnimated(true);
    };
}
}  // namespace

std::shared_ptr<platform::NavigationController> VXIPViewController::presentVIPLogin(
    platform::ViewController& presenter) {
    auto make = [] {
        return std::static_pointer_cast<platform::ViewController>(VXIPLoginViewController::create());
    };
    // A tablet shows the login as a sheet with its own frame; a phone uses the overload without
    // one.
    if (VXIsPad()) return presentModalViewControllerWithClass(make, presenter, kLoginSheet);
    return presentModalViewControllerWithClass(make, presenter);
}

std::shared_ptr<platform::NavigationController> VXIPViewController::presentCloundStorage(
    platform::ViewController& presenter) {
    // Cloud storage takes the overload without a frame on a tablet as well.
    return presentModalViewControllerWithClass(
        [] { return std::static_pointer_cast<platform::ViewController>(VXIPCloundViewController::create()); },
        presenter);
}

std::shared_ptr<platform::NavigationController> VXIPViewController::presentUserInforamtion(
    platform::ViewController& presenter) {
    auto make = [] {
        return std::static_pointer_cast<platform::ViewController>(VXIPUserInfoViewController::create());
    };
    if (VXIsPad()) return presentModalViewControllerWithClass(make, presenter, kUserInformationSheet);
    return presentModalViewControllerWithClass(make, presenter);
}

std::shared_ptr<platform::NavigationController> VXIPViewController::presentModalViewControllerWithClass(
    const ScreenFactory& make, platform::ViewController& presenter) {
    auto screen = make();
    auto nav = platform::NavigationController::create(screen);
    VXScreenBars::setLeftButton(*screen, VXText::back(), screen.get(), backAction(screen));
    presenter.presentViewController(nav, true);
    return nav;
}

std::shared_ptr<platform::NavigationController> VXIPViewController::presentModalViewControllerWithClass(
    const ScreenFactory& make, platform::ViewController& presenter, const platform::Rect& frame) {
    auto screen = make();
    auto nav = platform::NavigationController::create(screen);
    // The login sheet is recognised by its frame, so another sheet given an equal frame would also
    // get the exit button at the right instead of back at the left.
    if (VXIsPad() && frame == kLoginSheet)
        VXScreenBars::setRightButton(*screen, VXText::exit(), screen.get(), backAction(screen));
    else
        VXScreenBars::setLeftButton(*screen, VXText::back(), screen.get(), backAction(screen));
    // Both styles must be set before presentViewController, which uses them to set up the
    // presentation.
    nav->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    nav->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    presenter.presentViewController(nav, true);
    // The sheet holding the navigation controller's view takes the frame, centred on the presenter; a
    // phone shows the view full screen, where there is no sheet to size.
    if (auto sheet = nav->presentationContainer()) {
        // The frame gives the sheet its size; the centre set next replaces the frame's position,
        // so the order matters.
        sheet->setFrame(frame);
        // Asking for the view of a presenter that has not loaded it would load it, so in that case
        // the sheet keeps the position from its frame.
        if (presenter.isViewLoaded()) {
            auto view = presenter.view();
            // A centre is measured in the superview's coordinates, so the presenter's midpoint,
            // such as (384, 512) for bounds of 768 by 1024, is converted from its own view first.
            sheet->setCenter(view->convertPointToView(view->bounds().center(), sheet->superview().get()));
        }
    }
    return nav;
}

}  // namespace vexo
