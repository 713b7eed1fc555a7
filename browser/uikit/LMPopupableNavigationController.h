#pragma once
// A navigation controller shown as a popup panel, with the kit's own bar instead of the platform's: the
// screen's title, its right item, and as left button its own left item (white schema) or a back button
// titled with the previous screen's title (back schema). Pushed screens must be popupable; their parent is
// this controller while they are on the stack.
#include "browser/uikit/LMNavigationBar.h"
#include "browser/uikit/LMPopupable.h"
#include "platform/ui/NavigationController.h"

namespace browser {

class LMPopupableNavigationController : public LMPopupable<platform::NavigationController> {
public:
    static std::shared_ptr<LMPopupableNavigationController> create(
        std::shared_ptr<platform::ViewController> root);

    std::optional<std::string> backgroundImageName() const override;

    void pushViewController(std::shared_ptr<platform::ViewController> vc, bool animated);
    std::shared_ptr<platform::ViewController> popViewControllerAnimated(bool animated);
    // Pushes onto any navigation controller; onto one of these through its own bar (the platform's push
    // would leave the bar behind: no back button, the screen under the bar).
    static void push(const std::shared_ptr<platform::NavigationController>& navigation,
                     std::shared_ptr<platform::ViewController> vc, bool animated);
    // The same for going back: the popup's own bar follows the screen shown again.
    static void pop(const std::shared_ptr<platform::NavigationController>& navigation, bool animated);
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The bar's title, right item and left button for the controller (once the bar exists).
    void updateNavigationBar(const std::shared_ptr<platform::ViewController>& vc);
    void onBackButtonClicked();
    // A dismissal goes to the popup host.
    void dismissModalViewControllerAnimated(bool animated);

    const std::shared_ptr<LMNavigationBar>& bar() const { return _bar; }

private:
    // The content area (the view's first subview other than the bar) starts below the bar.
    void placeContentBelowBar();
    std::shared_ptr<LMNavigationBar> _bar;
};

}  // namespace browser
