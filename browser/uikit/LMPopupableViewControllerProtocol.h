#pragma once
// What a screen shown as a framed popup panel offers its host: its parent (the host, or the popup
// navigation controller it is pushed on), showing and dismissing itself, loading its view, the panel's
// frame picture and the insets around its view. The shared steps of the popupable controllers live here.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {
class ViewController;
}

namespace browser {

class LMPopupableViewControllerProtocol {
public:
    virtual ~LMPopupableViewControllerProtocol() = default;
    virtual std::shared_ptr<platform::ViewController> parentPopupViewController() const = 0;
    virtual void setParentPopupViewController(const std::shared_ptr<platform::ViewController>& parent) = 0;
    virtual void present() = 0;
    virtual void dismiss() = 0;
    virtual void forceLoad() = 0;
    virtual std::optional<std::string> backgroundImageName() const = 0;
    virtual platform::EdgeInsets contentEdgeInsets() const = 0;
};

// The protocol of a controller, or null when it does not adopt it.
LMPopupableViewControllerProtocol* popupableOf(platform::ViewController* controller);

namespace popupable {
// Wraps the controller in a new popup host and shows it.
void present(const std::shared_ptr<platform::ViewController>& controller);
// Asks the parent, which must be the popup host, to end its presentation.
void dismiss(const std::shared_ptr<platform::ViewController>& parent);
// Loads the view, which must not be zero wide.
void forceLoad(platform::ViewController& controller);
// A dismissal sent to a popupable controller goes up through its popupable parents to the host; without
// a parent, the controller's own.
void dismissModal(platform::ViewController& controller,
                  const std::shared_ptr<platform::ViewController>& parent, bool animated);
}  // namespace popupable

}  // namespace browser
