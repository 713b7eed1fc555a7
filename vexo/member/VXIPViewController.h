#pragma once
// The account screens' entry points: the automatic login at engine start, the background re-login after
// a network loss and the log-out. Accounts whose digest is not remembered keep it in memory for this
// process's background re-login.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

namespace vexo {

class VXIPUser;

class VXIPViewController {
public:
    static void loginVIP();
    static void auToLoginVIP();
    static void logoutVIP();
    static std::shared_ptr<VXIPUser> shareVIPUser();
    // Empties the member's cloud storage session (tree, queue, open session).
    static void clearCloudStorage();

    // The digest of an account signed in this process without remember-password.
    static void rememberInMemory(const std::string& account, const std::string& digest);
    static void forgetInMemory(const std::string& account);
    static std::optional<std::string> digestInMemory(const std::string& account);

    // The account screens, each presented modally inside a navigation controller of its own with a
    // button that closes it. On a tablet the login and account screens are form sheets of a fixed size
    // centred on the presenter; the cloud storage screen is full screen everywhere.
    static inline const platform::Rect kLoginSheet{0, 0, 380, 280};
    static inline const platform::Rect kUserInformationSheet{0, 0, 450, 600};
    static std::shared_ptr<platform::NavigationController> presentVIPLogin(
        platform::ViewController& presenter);
    static std::shared_ptr<platform::NavigationController> presentCloundStorage(
        platform::ViewController& presenter);
    static std::shared_ptr<platform::NavigationController> presentUserInforamtion(
        platform::ViewController& presenter);

    using ScreenFactory = std::function<std::shared_ptr<platform::ViewController>()>;
    // Full screen, animated, with a left "back" button.
    static std::shared_ptr<platform::NavigationController> presentModalViewControllerWithClass(
        const ScreenFactory& make, platform::ViewController& presenter);
    // A cross-dissolving form sheet whose container takes the frame and is centred on the presenter's
    // view; the tablet login sheet gets its button at the right ("exit"), every other one at the left.
    static std::shared_ptr<platform::NavigationController> presentModalViewControllerWithClass(
        const ScreenFactory& make, platform::ViewController& presenter, const platform::Rect& frame);

private:
    static void loginWithStored(bool afterOffLine);
};

}  // namespace vexo
