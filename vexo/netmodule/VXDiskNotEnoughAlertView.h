#pragma once
// The disk-full panel: tells the user the storage is short and offers to clear space (button 0 "Clear")
// or to close the panel (button 1 "Cancel"); the delegate hears the pressed button.
#include "platform/ui/View.h"

namespace vexo {

struct VXDiskNotEnoughAlertViewDelegate {
    virtual ~VXDiskNotEnoughAlertViewDelegate() = default;
    virtual void clickButtonAtIndex(int index) = 0;
};

class VXDiskNotEnoughAlertView : public platform::View {
public:
    void setDelegate(VXDiskNotEnoughAlertViewDelegate* delegate) { _delegate = delegate; }
    // Shows the panel over the key window.
    void show();
    // Whether a panel is on screen.
    static bool isShow();

private:
    VXDiskNotEnoughAlertViewDelegate* _delegate = nullptr;
};

}  // namespace vexo
