#pragma once
// The base of preference screens that work on a settings object handed to them: a grouped table that
// allows every orientation.
#include <memory>

#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/uikit/VXTableViewController.h"

namespace vexo {

class VXPreferencesBaseViewController : public VXTableViewController {
public:
    explicit VXPreferencesBaseViewController(std::shared_ptr<VXPreferencesSetup> preferencesSetup)
        : VXTableViewController(platform::TableViewStyle::Grouped), _preferencesSetup(std::move(preferencesSetup)) {}

    const std::shared_ptr<VXPreferencesSetup>& preferencesSetup() const { return _preferencesSetup; }
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

protected:
    std::shared_ptr<VXPreferencesSetup> _preferencesSetup;
};

}  // namespace vexo
