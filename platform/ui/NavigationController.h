#pragma once
// The navigation controller: a stack of controllers under a navigation bar (and an optional toolbar
// showing the top controller's toolbar items). Push, pop, pop to root or to a controller and setting the
// stack move the views in and out with the appear/disappear calls and tell the delegate.
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class NavigationBar;
class NavigationController;
class Toolbar;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController&, ViewController&,
                                                            bool /*animated*/) {}
    virtual void navigationControllerDidShowViewController(NavigationController&, ViewController&,
                                                           bool /*animated*/) {}
};

class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
    NavigationController();
    ~NavigationController() override;
    void initWithRootViewController(std::shared_ptr<ViewController> root);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    // The popped controller; null at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Empty when `vc` is not on the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& vc, bool animated);
    std::shared_ptr<ViewController> topViewController() const {
        return stack_.empty() ? nullptr : stack_.back();
    }
    // What the top controller presents, else the top controller.
    std::shared_ptr<ViewController> visibleViewController() const;

    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<Toolbar>& toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() override;
    void childLayoutChanged(ViewController& child) override;
    // A controller on the stack changed its toolbar items.
    void toolbarItemsChanged(ViewController* vc, bool animated);

private:
    class BarDelegate;
    class NavigationView;
    void transition(std::vector<std::shared_ptr<ViewController>> next, bool animated);
    void layoutParts();
    void spanBars();
    // How far the status bar's room lies above this controller's view (0 when it is not above it).
    double statusBarRoomAbove();

    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<View> content_;
    std::shared_ptr<BarDelegate> barDelegate_;
    std::weak_ptr<NavigationView> navigationView_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    // The top controller whose view the content area shows.
    std::shared_ptr<ViewController> shown_;
};

}  // namespace platform
