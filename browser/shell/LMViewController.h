#pragma once
// The root view controller of the key window, one per process. Its view, an LMView, covers the window's
// interface area (the screen less the status bar) and is placed again for the interface orientation after
// every rotation.
#include <memory>

#include "platform/ui/ViewController.h"

namespace browser {

class LMViewController : public platform::ViewController {
public:
    static std::shared_ptr<LMViewController> sharedInstance();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // False from the loading of the view until its first appearance, true afterwards.
    bool hasAppearedOnce() const { return _appearedOnce; }

private:
    bool _appearedOnce = false;
};

}  // namespace browser
