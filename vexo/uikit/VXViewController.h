#pragma once
// The base of the component's plain screens: on every appearance the navigation bar gets the component's
// tiled background and the screen a bold title label; rotation follows the component's settings and
// re-tiles the bar to the toolbar size of the new orientation; bar-button operations fill the item.
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace vexo {

class VXViewController : public platform::ViewController {
public:
    static std::shared_ptr<VXViewController> create() { return make<VXViewController>(); }

    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;

    // Whether the screen answers rotation by its own rule, which containers then ask instead of the
    // settings (the software-decoding and the audio player screens do).
    virtual bool decidesOwnRotation() const { return false; }

    void setLeftButtonWithTitle(const std::string& title, const void* target,
                                platform::Control::Action action);
    void setRightButtonWithTitle(const std::string& title, const void* target,
                                 platform::Control::Action action);
    void setBackBarItemWithTitle(const std::string& title);
    void back();
};

}  // namespace vexo
