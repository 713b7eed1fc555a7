#pragma once
// The tab bar controller: one tab per controller (each shows its tab bar item); the selected controller's
// view fills the area above the tab bar. Selecting by tap asks the delegate first and tells it after.
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController&) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    static std::shared_ptr<TabBarController> create() { return make<TabBarController>(); }
    TabBarController();
    ~TabBarController() override;

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // -1 when there are no controllers.
    long selectedIndex() const { return selected_; }
    void setSelectedIndex(long index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& vc);
    const std::shared_ptr<TabBar>& tabBar();

    // The tab bar hides while the selected navigation controller shows a pushed controller that hides the
    // bottom bar (navigation controllers call this as their stack changes).
    void bottomBarVisibilityChanged();

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() override;

private:
    class BarDelegate;
    void select(long index);
    void userSelected(size_t index);

    std::weak_ptr<TabBarControllerDelegate> delegate_;
    std::vector<std::shared_ptr<ViewController>> controllers_;
    long selected_ = -1;
    std::shared_ptr<ViewController> shown_;
    std::shared_ptr<TabBar> tabBar_;
    std::shared_ptr<View> content_;
    std::shared_ptr<BarDelegate> barDelegate_;
};

}  // namespace platform
