#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace vexo {

namespace {
bool gShown = false;
}

void VXDiskNotEnoughAlertView::show() {
    gShown = true;
    if (auto window = platform::Application::sharedApplication()->keyWindow()) {
        setFrame(window->bounds());
        window->addSubview(sharedView());
    }
}

bool VXDiskNotEnoughAlertView::isShow() { return gShown; }

}  // namespace vexo
