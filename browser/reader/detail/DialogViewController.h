#pragma once
// The modal container that opens a web address in the reader's simple web page screen over the whole
// window. While shown it follows the browser's rotation lock: rotation is free until the lock holds, a
// newly activated dialog may turn once toward the device and then locks there. The browser underneath
// hears the rotation events through the platform, which sends them to the window's root screen first.
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"

namespace browser {

class DialogViewController;

class DialogViewControllerDelegate {
public:
    virtual ~DialogViewControllerDelegate() = default;
    virtual void subViewControllerWillExit(DialogViewController& controller) = 0;
};

class DialogViewController : public platform::NavigationController, public DialogViewControllerDelegate {
public:
    static std::shared_ptr<DialogViewController> create();
    ~DialogViewController() override;

    // Presents the simple web page screen for the address, full screen and animated, from the key
    // window's root view controller. False when there is no window to present from.
    static bool showSimpleWebView(const std::string& url);

    bool isFirstRotate() const { return _isFirstRotate; }
    void viewDidLoad() override;
    // The application became active: settles the lock or turns once toward the device.
    void didBecomeActive();
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    // All four while rotation is free or the first turn is pending; else the locked orientation's mask
    // (all four for a lock the interface cannot take, such as face up or face down).
    unsigned supportedInterfaceOrientations() override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    bool disablesAutomaticKeyboardDismissal() const { return false; }

    void subViewControllerWillExit(DialogViewController& controller) override;

private:
    bool _isFirstRotate = true;
};

}  // namespace browser
