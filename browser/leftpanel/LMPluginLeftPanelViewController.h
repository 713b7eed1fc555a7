#pragma once
// The panel's controller: its view is the panel view, made on the first load.
#include <memory>

#include "platform/ui/ViewController.h"

namespace browser {

class LMPluginLeftPanelView;

class LMPluginLeftPanelViewController : public platform::ViewController {
public:
    static std::shared_ptr<LMPluginLeftPanelViewController> create() {
        return make<LMPluginLeftPanelViewController>();
    }
    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
    std::shared_ptr<LMPluginLeftPanelView> pluginView();

private:
    std::shared_ptr<LMPluginLeftPanelView> _pluginView;
};

}  // namespace browser
