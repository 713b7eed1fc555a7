#pragma once
// The view controller: loads its view on first use (loadView, viewDidLoad), hears the appear/disappear
// calls as its view enters and leaves the screen, answers and follows rotations, releases an off-screen
// view on a memory warning, presents other controllers modally (full screen, page sheet, form sheet) with
// a transition style, and holds child controllers, its navigation item, toolbar items and popover size.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class View;
class Window;
class NavigationController;
class NavigationItem;
class BarButtonItem;
class TabBarController;
class TabBarItem;

enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class ViewController : public Responder {
public:
    // Makes a controller of class T (constructor arguments forwarded).
    template <class T = ViewController, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    static std::shared_ptr<ViewController> create() { return make<ViewController>(); }
    ViewController();
    ~ViewController() override;

    // ---- the view ----
    // The view, loaded on first use (loadView then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes the view (a plain view the size of the application frame by default); must call setView.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillUnload() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Releases the view when it is off screen (viewWillUnload, viewDidUnload).
    virtual void didReceiveMemoryWarning();
    // True between viewWillAppear and viewWillDisappear.
    bool isVisible() const {
        return appearance_ == Appearance::Appearing || appearance_ == Appearance::Shown;
    }

    // ---- rotation ----
    // A rotation happens when all three agree (every orientation by default, as on the tablet).
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) { return true; }
    virtual bool shouldAutorotate() { return true; }
    virtual unsigned supportedInterfaceOrientations() { return InterfaceOrientationMaskAll; }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {
    }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}
    InterfaceOrientation interfaceOrientation() const;
    // Rotates the window's interface: asks the root controller (and what it presents), then runs the
    // will-rotate, will-animate and (after `duration`) did-rotate calls. False when refused.
    static bool rotateWindow(Window& window, InterfaceOrientation to, double duration = 0.4);
    // Asks the key window's controllers again whether the interface may follow the device's orientation
    // (after what decides it, an orientation lock say, changed) and rotates when they now agree.
    static void attemptRotationToDeviceOrientation();

    // ---- identity and items ----
    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBarWhenPushed_ = h; }
    // The view reaches up under the status bar: a navigation controller whose bar is hidden lays the view
    // out from the top of the screen instead of from below the status bar.
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool wants);
    Size contentSizeForViewInPopover() const { return contentSizeForViewInPopover_; }
    void setContentSizeForViewInPopover(Size s) { contentSizeForViewInPopover_ = s; }
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // A bar item that toggles editing ("Edit" / "Done").
    std::shared_ptr<BarButtonItem> editButtonItem();

    // ---- containment ----
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    // A child's layout wish (full-screen layout) changed.
    virtual void childLayoutChanged(ViewController& /*child*/) {}
    // The nearest navigation / tab bar controller among the parents (or the presenter's).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // ---- modal presentation ----
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    // Presents `vc` over this controller's window; completion after the transition.
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                               std::function<void()> completion = {});
    void presentModalViewController(std::shared_ptr<ViewController> vc, bool animated) {
        presentViewController(std::move(vc), animated);
    }
    // Dismisses what this controller presents (or, when it presents nothing, itself from its presenter).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    // What this controller (or the window-level controller it belongs to) presents.
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> modalViewController() const { return presentedViewController(); }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    // The transition's length when animated (0.3 s, scaled by the animation time scale).
    static constexpr double transitionDuration = 0.3;

    // ---- responder chain ----
    Responder* nextResponder() const override;

    // ---- used by containers and the window ----
    enum class Appearance { Hidden, Appearing, Shown, Disappearing };
    Appearance appearanceState() const { return appearance_; }
    // Appearance calls that also reach the children that take part (see appearanceChildren).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The children that hear this controller's appearance and rotation calls (those whose views are in
    // this controller's view by default; containers name their visible child).
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren();
    // The rotation calls for this controller, its appearance children and what it presents.
    void forwardWillRotate(InterfaceOrientation to, double duration);
    void forwardWillAnimateRotation(InterfaceOrientation to, double duration);
    void forwardDidRotate(InterfaceOrientation from);
    bool allowsRotationTo(InterfaceOrientation o);
    // The frame a root view takes in its window for an orientation (the application frame, rotated).
    static void placeRootView(View& view, InterfaceOrientation o);
    // The quarter turn that stands an interface of the orientation upright on the screen.
    static AffineTransform transformForOrientation(InterfaceOrientation o);
    // Places a view laid straight on a window (a toast, a message box) at `frame` of the whole screen as the
    // person sees it in the orientation (origin at the top left they see, status bar included), turned to
    // stand upright there.
    static void placeInInterface(View& view, const Rect& frame, InterfaceOrientation o);
    // Puts a child controller's view in a container's view, filling it and following its size.
    static void fillContainerView(View& container, const std::shared_ptr<View>& childView);
    // The sheet a page- or form-sheet presentation put this controller's view in (null otherwise).
    std::shared_ptr<View> presentationContainer() const { return container_; }
    void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }

private:
    void finishPresentation(const std::shared_ptr<ViewController>& vc, bool animated, bool fullScreen,
                            std::function<void()> completion);

    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    std::shared_ptr<BarButtonItem> editButtonItem_;
    bool hidesBottomBarWhenPushed_ = false;
    bool wantsFullScreenLayout_ = false;
    Size contentSizeForViewInPopover_{320, 1100};
    bool editing_ = false;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<View> container_;  // the sheet (or the dimming backdrop's child) for sheets
    std::shared_ptr<View> backdrop_;   // the dimming view behind a sheet
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool appearanceAnimated_ = false;
    Appearance appearance_ = Appearance::Hidden;
    std::uint64_t memoryObserver_ = 0;
};

}  // namespace platform
