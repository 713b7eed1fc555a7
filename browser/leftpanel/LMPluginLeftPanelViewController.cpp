/*
 * Makes the panel view once, installs it as the controller's view and hands it out typed.
 */
#include "browser/leftpanel/LMPluginLeftPanelViewController.h"

#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "platform/ui/Application.h"

namespace browser {

void LMPluginLeftPanelViewController::loadView() {
    if (!_pluginView) _pluginView = LMPluginLeftPanelView::create({});
    setView(_pluginView);
}

bool LMPluginLeftPanelViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation o) {
    return o == platform::InterfaceOrientation::Portrait;
}

std::shared_ptr<LMPluginLeftPanelView> LMPluginLeftPanelViewController::pluginView() {
    // Calling view() first makes the framework run loadView when needed, so _pluginView is set
    // before it is returned.
    view();
    return _pluginView;
}

}  // namespace browser
