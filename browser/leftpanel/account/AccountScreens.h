#pragma once
// The account popovers' screens until the sign-in and account screens are built: empty screens of the
// popover sizes, so the panel's account area already opens the right popover.
#include <memory>

#include "platform/ui/ViewController.h"

namespace browser {

class PVPopoverController;

class SignInViewController : public platform::ViewController {
public:
    static std::shared_ptr<SignInViewController> create() { return make<SignInViewController>(); }
    void setPopoverController(const std::shared_ptr<PVPopoverController>& p) { _popover = p; }

private:
    std::weak_ptr<PVPopoverController> _popover;
};

class SignedViewController : public platform::ViewController {
public:
    static std::shared_ptr<SignedViewController> create() { return make<SignedViewController>(); }
    void setPopover(const std::shared_ptr<PVPopoverController>& p) { _popover = p; }
    platform::Size contentSize() const { return {340, 250}; }

private:
    std::weak_ptr<PVPopoverController> _popover;
};

// An empty list until the read-later service is built.
class ReadLaterViewController : public platform::ViewController {
public:
    static std::shared_ptr<ReadLaterViewController> create() { return make<ReadLaterViewController>(); }
};

}  // namespace browser
