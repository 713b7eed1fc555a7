/*
 * Runs a controller's life: loading its view on demand, appearing and disappearing, rotation,
 * child containment and modal presentation. The first controller built installs a window hook that
 * places root views and subscribes the window to orientation and status bar notices. Appearance
 * changes come in begin/end pairs that drive a small state machine and pass on to children whose
 * views lie inside this one's. Presentations belong to the outermost parent, so a container and
 * its children share one. Rotation turns the window-level views through placeRootView, not the
 * window.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// A form sheet has this fixed size. A page sheet is at most kPageSheetWidth wide and as tall as
// the interface.
constexpr Size kFormSheet{540, 620};
constexpr double kPageSheetWidth = 768;

// The landscapes swap sides: when the device turns left, the interface must turn right to stay
// upright. Any other device orientation gives Unknown, on which the callers leave the interface as
// it is.
InterfaceOrientation interfaceFor(DeviceOrientation d) {
    switch (d) {
        case DeviceOrientation::Portrait:
            return InterfaceOrientation::Portrait;
        case DeviceOrientation::PortraitUpsideDown:
            return InterfaceOrientation::PortraitUpsideDown;
        case DeviceOrientation::LandscapeLeft:
            return InterfaceOrientation::LandscapeRight;
        case DeviceOrientation::LandscapeRight:
            return InterfaceOrientation::LandscapeLeft;
        default:
            return InterfaceOrientation::Unknown;
    }
}

// One bit per orientation value, so value 3 gives 1 << 3 = 8. This is the layout
// supportedInterfaceOrientations is tested against.
unsigned maskFor(InterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }

// Null for a null responder as well as for one that is not a view controller.
std::shared_ptr<ViewController> asController(const std::shared_ptr<Responder>& r) {
    return std::dynamic_pointer_cast<ViewController>(r);
}

// The window-level controller a controller belongs to (itself when it has no parent).
std::shared_ptr<ViewController> rootMost(ViewController* vc) {
    // shared_from_this needs a controller already owned by a shared pointer, so none of this works
    // from a constructor.
    auto self = std::static_pointer_cast<ViewController>(vc->shared_from_this());
    while (auto p = self->parentViewController()) self = p;
    return self;
}

// Runs `done` after the transition: at once when not animated, else after the (scaled) duration.
void afterTransition(bool animated, unsigned transition, const std::shared_ptr<View>& view,
                     std::function<void()> done) {
    // Without animation `done` runs before this returns, so a caller must have finished its own
    // steps by the time it calls.
    if (!animated) {
        done();
        return;
    }
    // The finished flag is dropped on purpose: `done` also runs when another transition on the
    // same view cuts this one short, as the begin/end pairs must still be closed.
    auto completion = [done = std::move(done)](bool) { done(); };
    if (transition && view)
        ViewAnimation::transitionWithView(view, ViewController::transitionDuration, transition, {},
                                          completion);
    else
        ViewAnimation::animateWithDuration(ViewController::transitionDuration, 0, 0, {}, completion);
}

// Places the window's root view and what is presented over it for the status bar's orientation (only what
// is presented, when `presentedOnly`).
void placeWindowViews(Window& window, bool presentedOnly = false) {
    auto root = asController(window.rootViewController());
    const InterfaceOrientation o = Application::sharedApplication()->statusBarOrientation();
    // Walks from the root up through each presentation. `presentedOnly` skips the root and starts
    // with what it presents.
    for (auto vc = presentedOnly && root ? root->presentedViewController() : root; vc;
         vc = vc->presentedViewController()) {
        auto container = vc->presentationContainer();
        auto backdrop = container ? container->superview() : nullptr;
        // A sheet is placed through its backdrop, which takes the orientation. The sheet itself is
        // upright inside it and only needs centring in the new bounds.
        if (backdrop) {
            ViewController::placeRootView(*backdrop, o);
            container->setCenter(backdrop->bounds().center());
        } else if (vc->isViewLoaded() && vc->view()->superview().get() == &window) {
            // Reached only for a view directly in this window. A controller covered by a
            // full-screen one has its view out of the window and is placed again on dismissal.
            ViewController::placeRootView(*vc->view(), o);
        }
    }
}

// The hook is global to all windows, so it is installed once, by the first controller constructed.
void installRootHook() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Window::rootViewControllerHook() = [](Window& window, const std::shared_ptr<Responder>& old) {
        if (auto previous = asController(old)) {
            if (previous->isViewLoaded() && previous->view()->superview().get() == &window) {
                // Remembered before the begin call changes the state, so that the end call is made
                // exactly when the begin call was.
                bool shown = previous->isVisible();
                if (shown) previous->beginAppearanceTransition(false, false);
                previous->view()->removeFromSuperview();
                if (shown) previous->endAppearanceTransition();
            }
        }
        auto vc = asController(window.rootViewController());
        if (!vc) return;
        auto view = vc->view();
        // Placed before viewWillAppear and before insertion, so both find the view with its final
        // geometry.
        ViewController::placeRootView(*view, Application::sharedApplication()->statusBarOrientation());
        bool visible = !window.isHidden();
        if (visible) vc->beginAppearanceTransition(true, false);
        // Index 0 puts the root beneath whatever the window already holds.
        window.insertSubview(view, 0);
        if (visible) vc->endAppearanceTransition();
        // A window shown later makes its root appear on the next pass.
        std::weak_ptr<ViewController> weakVc = vc;
        // The closures below hold weak pointers, so neither the posted task nor the observers keep
        // the window or its controller alive.
        std::weak_ptr<View> weakWindow = window.sharedView();
        if (!visible)
            RunLoop::main().post([weakVc, weakWindow] {
                auto c = weakVc.lock();
                auto w = std::static_pointer_cast<Window>(weakWindow.lock());
                // Before this pass the window may have gone, stayed hidden or got another root,
                // and the controller may already have appeared; in each case there is nothing to
                // do.
                if (!c || !w || w->isHidden() || w->rootViewController() != c || c->isVisible()) return;
                c->beginAppearanceTransition(true, false);
                c->endAppearanceTransition();
            });
        // The interface follows the device's orientation where the controllers allow it.
        auto center = NotificationCenter::defaultCenter();
        // The hook runs again for each new root, so the window's earlier observers go first.
        // Otherwise one notice would be handled several times.
        center->removeObserversOwnedBy(&window);
        // The window-level views turn with the status bar, whoever turns it (a screen that shows itself in
        // one orientation only, say).
        center->addObserver(
            ApplicationDidChangeStatusBarOrientationNotification, nullptr,
            [weakWindow](const Notification&) {
                if (auto w = std::static_pointer_cast<Window>(weakWindow.lock())) placeWindowViews(*w);
            },
            &window);
        // A screen presented over the root takes the status bar's room when it hides the bar (a video
        // screen whose controls went), and gives it back when it shows the bar again.
        center->addObserver(
            ApplicationDidChangeStatusBarFrameNotification, nullptr,
            [weakWindow](const Notification&) {
                if (auto w = std::static_pointer_cast<Window>(weakWindow.lock())) placeWindowViews(*w, true);
            },
            &window);
        center->addObserver(
            DeviceOrientationDidChangeNotification, nullptr,
            [weakWindow](const Notification&) {
                auto w = std::static_pointer_cast<Window>(weakWindow.lock());
                if (!w) return;
                auto o = interfaceFor(Device::currentDevice()->orientation());
                if (o != InterfaceOrientation::Unknown) ViewController::rotateWindow(*w, o);
            },
            &window);
    };
}

}  // namespace

ViewController::ViewController() {
    installRootHook();
    // The observer captures a plain `this`. It is registered with `this` as owner so that the
    // destructor can remove it.
    memoryObserver_ = NotificationCenter::defaultCenter()->addObserver(
        ApplicationDidReceiveMemoryWarningNotification, nullptr,
        [this](const Notification&) { didReceiveMemoryWarning(); }, this);
}

ViewController::~ViewController() {
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    // The view may live on in a superview, so its link to this controller is cut.
    if (view_) view_->setViewController({});
}

void ViewController::setWantsFullScreenLayout(bool wants) {
    if (wants == wantsFullScreenLayout_) return;
    wantsFullScreenLayout_ = wants;
    // Sent only on a real change, since equal values returned above.
    if (auto parent = parentViewController()) parent->childLayoutChanged(*this);
}

// ---- the view ----

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        // Keeps the controller alive while the overridable loading methods run.
        auto keep = shared_from_this();
        loadView();
        // Falls back to the plain view when an override of loadView set none. An override must
        // call setView before it calls view(), because view_ is still null and loading would start
        // again.
        if (!view_) ViewController::loadView();
        // Runs with view_ set, so calling view() inside viewDidLoad just returns it.
        viewDidLoad();
    }
    return view_;
}

// The old view is released from this controller before the new one is linked. In a constructor
// weak_from_this is still empty, so a view set there would get no link.
void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) return;
    if (view_) view_->setViewController({});
    view_ = std::move(view);
    if (view_) view_->setViewController(weak_from_this());
}

void ViewController::loadView() {
    auto v = View::create(Screen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(v);
}

void ViewController::didReceiveMemoryWarning() {
    // Only a loaded view outside any window is given up; the next call of view() loads it again.
    // viewWillUnload still finds the view, viewDidUnload does not.
    if (!view_ || view_->window()) return;
    viewWillUnload();
    setView(nullptr);
    viewDidUnload();
}

// ---- appearance ----

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // Repeating the same direction is ignored, but reversing midway is allowed: Appearing can
        // turn into Disappearing, and then viewDidAppear is not called for the broken-off
        // appearance.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Shown) return;
        // Loads the view first, so that viewDidLoad comes before viewWillAppear and
        // appearanceChildren below has a view to test against.
        view();
        appearance_ = Appearance::Appearing;
        // Kept for the end call, which takes no flag of its own.
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Hidden) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The list is made after this controller's own callback, so children it has just added are
    // included. It is a copy, so the callbacks may change children_.
    for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // A did-callback may drop the last outside reference to this controller.
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Shown;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Hidden;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // An end without an open begin does nothing and is not passed to the children.
        return;
    }
    for (auto& c : appearanceChildren()) c->endAppearanceTransition();
}

// Gives the children that are on show with this controller: those whose loaded view lies inside
// its view. A child kept by a container but with its view taken out gets no appearance or rotation
// calls.
std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() {
    std::vector<std::shared_ptr<ViewController>> out;
    if (!view_) return out;
    for (auto& c : children_)
        if (c->isViewLoaded() && c->view_->isDescendantOfView(view_.get())) out.push_back(c);
    return out;
}

// ---- rotation ----

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::sharedApplication()->statusBarOrientation();
}

bool ViewController::allowsRotationTo(InterfaceOrientation o) {
    // What is presented on top decides; else this controller with its visible children.
    if (presented_) return presented_->allowsRotationTo(o);
    // All three answers must agree: the per-orientation question, the general switch and the
    // supported mask.
    if (!shouldAutorotateToInterfaceOrientation(o) || !shouldAutorotate() ||
        !(supportedInterfaceOrientations() & maskFor(o)))
        return false;
    // One visible child that refuses is enough to stop the rotation.
    for (auto& c : appearanceChildren())
        if (!c->allowsRotationTo(o)) return false;
    return true;
}

// Goes to this controller, its visible children and then what it presents. Permission comes from
// the presented controller alone, but covered ones are still told of the turn.
void ViewController::forwardWillRotate(InterfaceOrientation to, double duration) {
    auto keep = shared_from_this();
    willRotateToInterfaceOrientation(to, duration);
    for (auto& c : appearanceChildren()) c->forwardWillRotate(to, duration);
    if (presented_) presented_->forwardWillRotate(to, duration);
}

void ViewController::forwardWillAnimateRotation(InterfaceOrientation to, double duration) {
    auto keep = shared_from_this();
    willAnimateRotationToInterfaceOrientation(to, duration);
    for (auto& c : appearanceChildren()) c->forwardWillAnimateRotation(to, duration);
    if (presented_) presented_->forwardWillAnimateRotation(to, duration);
}

void ViewController::forwardDidRotate(InterfaceOrientation from) {
    auto keep = shared_from_this();
    didRotateFromInterfaceOrientation(from);
    for (auto& c : appearanceChildren()) c->forwardDidRotate(from);
    if (presented_) presented_->forwardDidRotate(from);
}

void ViewController::fillContainerView(View& container, const std::shared_ptr<View>& childView) {
    // The transform is cleared before the frame is set, because a frame is the transformed
    // rectangle and a leftover turn would give the view wrong bounds.
    childView->setTransform(AffineTransform::identity());
    childView->setFrame(container.bounds());
    childView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    container.addSubview(childView);
}

// Lays a window-level view over the part of the screen the status bar leaves free. On a 320 x 480
// screen with a bar of 20, LandscapeRight gives the area (20, 0, 300, 480), bounds of 480 x 300
// and the centre (170, 240).
void ViewController::placeRootView(View& view, InterfaceOrientation o) {
    auto app = Application::sharedApplication();
    Rect screen = Screen::mainScreen()->bounds();
    double bar = app->isStatusBarHidden() ? 0 : app->statusBarHeight();
    Rect area = screen;  // the part of the screen the interface covers, in screen coordinates
    switch (o) {
        case InterfaceOrientation::PortraitUpsideDown:
            area = {0, 0, screen.width(), screen.height() - bar};
            break;
        case InterfaceOrientation::LandscapeLeft:
            // The interface's top faces the screen's right edge here, so the bar's room comes off
            // the right; LandscapeRight loses it on the left.
            area = {0, 0, screen.width() - bar, screen.height()};
            break;
        case InterfaceOrientation::LandscapeRight:
            area = {bar, 0, screen.width() - bar, screen.height()};
            break;
        default:
            area = {0, bar, screen.width(), screen.height() - bar};
            break;
    }
    bool landscape = isLandscape(o);
    // Bounds are measured before the turn, so a landscape view is as wide as the area is high.
    Size size = landscape ? Size{area.height(), area.width()} : area.size;
    view.setTransform(transformForOrientation(o));
    Rect b = view.bounds();
    // Bounds and centre are set instead of the frame because the view is turned. The bounds origin
    // is kept, so a scrolled position survives.
    view.setBounds(Rect(b.origin, size));
    view.setCenter(area.center());
}

AffineTransform ViewController::transformForOrientation(InterfaceOrientation o) {
    // Quarter turns are written out so frames stay exact.
    switch (o) {
        case InterfaceOrientation::PortraitUpsideDown:
            return {-1, 0, 0, -1, 0, 0};
        // The interface's up direction (0, -1) becomes (1, 0), which points to the right of the
        // screen.
        case InterfaceOrientation::LandscapeLeft:
            return {0, 1, -1, 0, 0, 0};
        case InterfaceOrientation::LandscapeRight:
            return {0, -1, 1, 0, 0, 0};
        default:
            return AffineTransform::identity();
    }
}

// Takes a frame in upright interface coordinates, measured over the whole screen with no room left
// for the status bar. On a 320 x 480 screen in LandscapeRight, the frame (0, 0, 100, 40) has the
// centre (50, 20), so its offset from the middle of 480 x 320 is (-190, -140). Turned, that is
// (-140, 190), and the view's centre lands at (20, 430).
void ViewController::placeInInterface(View& view, const Rect& frame, InterfaceOrientation o) {
    Size screen = Screen::mainScreen()->bounds().size;
    Size shown = isLandscape(o) ? Size{screen.height, screen.width} : screen;
    AffineTransform turn = transformForOrientation(o);
    // The frame's centre, taken from the middle of the interface as shown, turned onto the screen.
    Point offset{frame.center().x - shown.width / 2, frame.center().y - shown.height / 2};
    view.setTransform(turn);
    Rect b = view.bounds();
    view.setBounds(Rect(b.origin, frame.size));
    view.setCenter({screen.width / 2 + turn.a * offset.x + turn.c * offset.y,
                    screen.height / 2 + turn.b * offset.x + turn.d * offset.y});
}

void ViewController::attemptRotationToDeviceOrientation() {
    auto window = Application::sharedApplication()->keyWindow();
    if (!window) return;
    // An unusable device orientation arrives as Unknown, which rotateWindow refuses.
    rotateWindow(*window, interfaceFor(Device::currentDevice()->orientation()));
}

bool ViewController::rotateWindow(Window& window, InterfaceOrientation to, double duration) {
    auto root = asController(window.rootViewController());
    auto app = Application::sharedApplication();
    InterfaceOrientation from = app->statusBarOrientation();
    if (!root || to == from || to == InterfaceOrientation::Unknown) return false;
    // Asked before anything changes, so a refusal leaves no controller with a will-call that has
    // no matching did-call.
    if (!root->allowsRotationTo(to)) return false;
    auto keep = root;
    root->forwardWillRotate(to, duration);
    // The order matters: controllers hear of the turn while the old layout stands, then the bar
    // and views change, and willAnimate finds the new geometry.
    app->setStatusBarOrientation(to);
    placeWindowViews(window);
    root->forwardWillAnimateRotation(to, duration);
    // Weak, because the root may be replaced before the duration is over; then no did-call is
    // sent.
    std::weak_ptr<ViewController> weak = root;
    auto done = [weak, from] {
        if (auto r = weak.lock()) r->forwardDidRotate(from);
    };
    if (duration > 0)
        ViewAnimation::animateWithDuration(duration, 0, 0, {}, [done](bool) { done(); });
    else
        done();
    // True means the turn was made. With a positive duration the did-calls are still to come.
    return true;
}

// ---- items ----

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    if (navigationItem_) navigationItem_->setTitle(title);
    // The tab item takes the title only while it has none, so a title it already shows is kept.
    // The navigation item always follows.
    if (tabBarItem_ && tabBarItem_->title().empty()) tabBarItem_->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    // Made on first use from the current title; setTitle keeps an existing item up to date, so the
    // order of the two calls does not matter.
    if (!navigationItem_) navigationItem_ = NavigationItem::create(title_);
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = TabBarItem::create(title_, nullptr, 0);
    return tabBarItem_;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    toolbarItems_ = std::move(items);
    if (auto nav = navigationController()) nav->toolbarItemsChanged(this, animated);
}

void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    // The button is changed only if it was asked for before. editButtonItem calls setEditing after
    // making it, so a late button also shows the right state.
    if (editButtonItem_) {
        editButtonItem_->setTitle(Bundle::systemText(editing ? "Done" : "Edit"));
        editButtonItem_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!editButtonItem_) {
        // The controller owns the button and the button owns this closure, so a strong pointer
        // here would keep both alive forever.
        std::weak_ptr<Responder> weak = weak_from_this();
        editButtonItem_ = BarButtonItem::create("Edit", BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<ViewController>(weak.lock()))
                self->setEditing(!self->isEditing(), true);
        });
        // Replaces the literal title with the system text and sets the style for the current
        // editing state, which may already be on.
        setEditing(editing_, false);
    }
    return editButtonItem_;
}

// ---- containment ----

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    if (auto old = child->parentViewController(); old.get() == this) return;
    // Leaving the old parent first keeps a child in one children_ list at a time.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    // The parent holds the child strongly and the child points back weakly, so the pair forms no
    // ownership cycle.
    child->parent_ = std::static_pointer_cast<ViewController>(shared_from_this());
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last reference, and erasing it would destroy this controller
    // before the steps below.
    auto keep = shared_from_this();
    std::erase_if(parent->children_, [&](const auto& c) { return c.get() == this; });
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not report itself. The
    // nearest one wins.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

// ---- modal presentation ----

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    auto self = const_cast<ViewController*>(this);
    // Asks the outermost parent, so a controller inside a navigation controller sees what was
    // presented from its container.
    return rootMost(self)->presented_;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc || vc.get() == this) return;
    auto presenter = rootMost(this);
    if (presenter->presented_) return;  // one presentation at a time from a controller
    std::shared_ptr<Window> window = presenter->isViewLoaded() ? presenter->view_->window() : nullptr;
    // The presenter's view is not loaded just to find a window; the key window serves instead. A
    // request refused by one of the checks here does not call `completion`.
    if (!window) window = Application::sharedApplication()->keyWindow();
    if (!window) return;

    presenter->presented_ = vc;
    // The links are set before the view is loaded, so viewDidLoad can already see who presents it.
    vc->presenting_ = presenter;
    vc->beingPresented_ = true;
    auto view = vc->view();
    auto orientation = Application::sharedApplication()->statusBarOrientation();
    bool phone = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Phone;
    auto style = vc->presentationStyle_;
    // On a phone every style covers the full screen.
    bool fullScreen = phone || style == ModalPresentationStyle::FullScreen ||
                      style == ModalPresentationStyle::CurrentContext;
    std::shared_ptr<View> top = view;
    if (fullScreen) {
        placeRootView(*view, orientation);
    } else {
        // A dimmed backdrop turned with the interface, holding the sheet that holds the view.
        auto backdrop = View::create();
        placeRootView(*backdrop, orientation);
        backdrop->setBackgroundColor(Color{0, 0, 0, 0.4});
        Size area = backdrop->bounds().size;
        Size sheet = style == ModalPresentationStyle::FormSheet
                         ? kFormSheet
                         : Size{std::min(kPageSheetWidth, area.width), area.height};
        // Coordinates are upright, since the backdrop carries the turn. In an area of 1024 x 748 a
        // form sheet lands at ((1024 - 540) / 2, (748 - 620) / 2) = (242, 64), and a page sheet at
        // x = 128 with full height. An area lower than the form sheet puts it at y = 0.
        auto container = View::create(Rect(
            (area.width - sheet.width) / 2,
            style == ModalPresentationStyle::FormSheet ? std::max(0.0, (area.height - sheet.height) / 2) : 0,
            sheet.width, sheet.height));
        container->setClipsToBounds(true);
        if (style == ModalPresentationStyle::FormSheet) container->layer().setCornerRadius(6);
        fillContainerView(*container, view);
        backdrop->addSubview(container);
        vc->backdrop_ = backdrop;
        // A set container_ marks a sheet; dismissal and rotation tell sheets from full-screen
        // presentations by it.
        vc->container_ = container;
        top = backdrop;
    }
    vc->beginAppearanceTransition(true, animated);
    // Full screen covers what was on screen: the previous top controller disappears.
    std::shared_ptr<ViewController> covered = fullScreen ? presenter : nullptr;
    // Under a sheet the presenter stays visible, so it gets no appearance calls.
    if (covered) covered->beginAppearanceTransition(false, animated);
    window->addSubview(top);
    unsigned transition = 0;
    if (vc->transitionStyle_ == ModalTransitionStyle::FlipHorizontal)
        transition = ViewAnimationOptionTransitionFlipFromLeft;
    else if (vc->transitionStyle_ == ModalTransitionStyle::CrossDissolve)
        transition = ViewAnimationOptionTransitionCrossDissolve;
    else if (vc->transitionStyle_ == ModalTransitionStyle::PartialCurl)
        transition = ViewAnimationOptionTransitionCurlUp;
    std::weak_ptr<ViewController> weakVc = vc, weakCovered = covered;
    afterTransition(animated, transition, window, [weakVc, weakCovered, completion = std::move(completion)] {
        auto v = weakVc.lock();
        // If the presented controller is gone by now, nothing is left to finish and `completion`
        // is not called.
        if (!v) return;
        v->beingPresented_ = false;
        // Dismissed while it slid in: the dismissal ends both transitions, and the covered view, which it
        // shows again, stays in the window.
        if (v->beingDismissed_) {
            if (completion) completion();
            return;
        }
        v->endAppearanceTransition();
        if (auto c = weakCovered.lock()) {
            // The covered view leaves the window until the presentation ends.
            std::shared_ptr<View> coveredTop = c->backdrop_ ? c->backdrop_ : c->view_;
            // A covered controller that is itself a sheet leaves with its backdrop. The
            // presenting_ test keeps the covered view in the window when the presentation has
            // already been undone.
            if (coveredTop && coveredTop->superview() && v->presenting_.lock())
                coveredTop->removeFromSuperview();
            c->endAppearanceTransition();
        }
        if (completion) completion();
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto presenter = rootMost(this);
    // A controller that presents something dismisses that; one that presents nothing dismisses
    // itself through its presenter. If A presents B and B presents C, calling this on B removes C,
    // on C removes C, and on A removes C and then B.
    if (!presenter->presented_) {
        presenter = presenter->presenting_.lock();
        if (!presenter) return;
    }
    auto vc = presenter->presented_;
    // A second call during a running dismissal is ignored, its completion included.
    if (!vc || vc->beingDismissed_) return;
    // Whatever the dismissed controller presents goes with it.
    if (vc->presented_) vc->dismissViewControllerAnimated(false);
    // The inner dismissal above is not animated, so a view of `vc` that was covered is back in the
    // window before top->window() is read below.
    vc->beingDismissed_ = true;
    bool fullScreen = vc->container_ == nullptr;
    std::shared_ptr<View> top = vc->backdrop_ ? vc->backdrop_ : vc->view_;
    std::shared_ptr<Window> window = top ? top->window() : nullptr;
    if (fullScreen && window) {
        // Uses view() and not view_, since a covered presenter may have given up its view on a
        // memory warning and must load it again.
        std::shared_ptr<View> back = presenter->backdrop_ ? presenter->backdrop_ : presenter->view();
        // The presenter's view still has a superview when the presentation is broken off midway;
        // then it is left where it is.
        if (!back->superview()) {
            // The interface may have turned while the view was out of the window.
            placeRootView(*back, Application::sharedApplication()->statusBarOrientation());
            // The root's view goes back to the bottom of the window, where it was: what was put on the
            // window meanwhile (toasts, overlays) stays above it.
            if (window->rootViewController() == presenter)
                window->insertSubview(back, 0);
            else
                window->insertSubviewBelow(back, top.get());
        }
    }
    vc->beginAppearanceTransition(false, animated);
    // Matches the presentation: only a full-screen one made the presenter disappear. If that was
    // still under way, this turns it around.
    if (fullScreen) presenter->beginAppearanceTransition(true, animated);
    // Flips and curls leave by the opposite movement to the one that brought them in.
    unsigned transition = 0;
    if (vc->transitionStyle_ == ModalTransitionStyle::FlipHorizontal)
        transition = ViewAnimationOptionTransitionFlipFromRight;
    else if (vc->transitionStyle_ == ModalTransitionStyle::CrossDissolve)
        transition = ViewAnimationOptionTransitionCrossDissolve;
    else if (vc->transitionStyle_ == ModalTransitionStyle::PartialCurl)
        transition = ViewAnimationOptionTransitionCurlDown;
    std::weak_ptr<ViewController> weakPresenter = presenter;
    // Holds `vc` strongly, because clearing the presenter's link below may drop its last other
    // owner while did-calls are still due.
    auto finish = [vc, weakPresenter, fullScreen, top, window, completion = std::move(completion)] {
        if (top) top->removeFromSuperview();
        if (vc->container_ && vc->view_) {
            vc->view_->removeFromSuperview();
            // Takes back the fill mask given for the sheet, so the view leaves the container
            // without it.
            vc->view_->setAutoresizingMask(AutoresizingNone);
        }
        vc->container_.reset();
        vc->backdrop_.reset();
        vc->beingDismissed_ = false;
        // Flags and links are cleared before the did-calls and `completion`, so these can present
        // again from the same presenter.
        vc->presenting_.reset();
        auto p = weakPresenter.lock();
        if (p && p->presented_ == vc) p->presented_.reset();
        vc->endAppearanceTransition();
        if (p && fullScreen) p->endAppearanceTransition();
        // A screen that turned the interface by itself leaves: it follows the device again.
        if (window && fullScreen && window->rootViewController() == p) {
            auto device = interfaceFor(Device::currentDevice()->orientation());
            // Duration 0 sends the did-rotate calls before `completion` runs. The controllers can
            // still refuse the turn.
            if (device != InterfaceOrientation::Unknown) rotateWindow(*window, device, 0);
        }
        if (completion) completion();
    };
    afterTransition(animated, transition, window, finish);
}

// ---- responder chain ----

Responder* ViewController::nextResponder() const {
    if (view_) {
        // The view hands events to its controller, which passes them on to the view's superview.
        // Without one the chain goes on to the parent, then to the presenter, and otherwise ends.
        if (auto s = view_->superview()) return s.get();
    }
    if (auto p = parent_.lock()) return p.get();
    if (auto p = presenting_.lock()) return p.get();
    return nullptr;
}

}  // namespace platform
