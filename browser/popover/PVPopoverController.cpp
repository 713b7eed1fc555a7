/*
 * Puts a popover up as two layers, a background on the key view and the bubble inside it, and
 * takes them down again. The presenting calls lead to presentPopoverFromRect, which builds both
 * layers and hands over to show. Dismissals pass through the two-argument dismissPopoverAnimated
 * to finishDismissal, which drops the layers and only then reports. A set view_ means a bubble
 * exists, even while it fades; popoverVisible_ is narrower and gates touches. Fade callbacks
 * compare presentation_ with the value they captured, so stale ones do nothing. The controller
 * must be owned by a shared_ptr, because presenting and dismissing call shared_from_this.
 */
#include "browser/popover/PVPopoverController.h"

#include <cmath>
#include <typeinfo>

#include "browser/popover/PVPopoverCategories.h"
#include "browser/uikit/LMNavigationBar.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {

using namespace platform;

namespace {

constexpr double kFadeDuration = 0.25;

// The delegate's window wins; the key window is used when there is no delegate or it has no
// window.
std::shared_ptr<Window> applicationWindow() {
    auto app = Application::sharedApplication();
    if (auto d = app->delegate())
        if (auto w = d->window()) return w;
    return app->keyWindow();
}

}  // namespace

std::shared_ptr<PVPopoverController> PVPopoverController::create(std::shared_ptr<ViewController> content) {
    auto controller = std::make_shared<PVPopoverController>();
    controller->content_ = std::move(content);
    return controller;
}

// finishDismissal cannot be reused here: it calls shared_from_this, which throws once the last
// owner is gone. The teardown is therefore written out, with the content still getting a paired
// begin and end of its disappearance.
PVPopoverController::~PVPopoverController() {
    if (backgroundView_) backgroundView_->setDelegate({});
    stopObservingOrientation();
    // Without telling the delegate and without fading: the controller is going.
    if (view_) {
        if (content_) {
            content_->beginAppearanceTransition(false, false);
            content_->endAppearanceTransition();
        }
        view_->removeFromSuperview();
    }
    if (backgroundView_) backgroundView_->removeFromSuperview();
}

PVPopoverContainerViewProperties PVPopoverController::defaultContainerViewProperties() {
    PVPopoverContainerViewProperties p;
    p.leftBgMargin = p.rightBgMargin = p.topBgMargin = p.bottomBgMargin = 6;
    p.topBgCapSize = p.leftBgCapSize = 15;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.leftContentMargin = p.rightContentMargin = p.topContentMargin = p.bottomContentMargin = 2;
    p.arrowMargin = 1;
    p.upArrowImageName = p.downArrowImageName = p.leftArrowImageName = p.rightArrowImageName =
        "Popover_resource.bundle/popover_bg_arrow.png";
    return p;
}

PVPopoverContainerViewProperties PVPopoverController::currentProperties() const {
    return properties_ ? *properties_ : defaultContainerViewProperties();
}

std::shared_ptr<View> PVPopoverController::keyView() {
    auto window = applicationWindow();
    if (!window) return nullptr;
    if (!window->subviews().empty()) return window->subviews().front();
    return window;
}

// The application frame is taken as window coordinates and converted into the view's. A null view
// gets the frame unconverted.
Rect PVPopoverController::displayAreaForView(const std::shared_ptr<View>& view) {
    if (auto parent = std::dynamic_pointer_cast<PVPopoverParentView>(view))
        return parent->displayAreaForPopover();
    auto window = applicationWindow();
    Rect area = Screen::mainScreen()->applicationFrame();
    return view ? view->convertRectFromView(area, window.get()) : area;
}

void PVPopoverController::observeOrientation() {
    // At most one observer is registered; its token is kept so that stopObservingOrientation can
    // remove exactly that one.
    if (orientationObserver_) return;
    std::weak_ptr<PVPopoverController> weak = weak_from_this();
    orientationObserver_ = NotificationCenter::defaultCenter()->addObserver(
        ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [weak](const Notification&) {
            // With no fade, the whole dismissal, including the report to the delegate, runs inside
            // this callback. The weak capture keeps the registration from owning the controller.
            if (auto self = weak.lock()) self->dismissPopoverWithCallbackAnimated(false);
        },
        this);
}

void PVPopoverController::stopObservingOrientation() {
    if (!orientationObserver_) return;
    NotificationCenter::defaultCenter()->removeObserver(*orientationObserver_);
    orientationObserver_.reset();
}

void PVPopoverController::presentPopoverFromRect(const Rect& rect, const std::shared_ptr<View>& view,
                                                 unsigned permittedArrowDirections, bool animated) {
    // Returning before the dismissal below means that a null view or missing content leaves a
    // popover already up untouched.
    if (!view || !content_) return;
    auto keep = shared_from_this();
    // Removes an earlier bubble at once and without a report. This has to come before
    // observeOrientation, since a dismissal drops the observer even when nothing is shown.
    dismissPopoverAnimated(false, false);
    observeOrientation();
    auto contentView = content_->view();
    // The size obtained from the content is stored, so later presentations reuse it until a setter
    // changes or clears it.
    if (popoverContentSize_ == Size{}) popoverContentSize_ = content_->contentSizeForViewInPopover();
    Rect displayArea = displayAreaForView(view);
    // The anchor, the display area and the resulting container frame are all in the coordinates of
    // `view`.
    auto container = PVPopoverContainerView::create(popoverContentSize_, rect, displayArea,
                                                    permittedArrowDirections, currentProperties());
    popoverArrowDirection_ = container->arrowDirection();

    auto key = keyView();
    if (!key) return;
    backgroundView_ = PVTouchableView::create(key->bounds());
    backgroundView_->setContentMode(ContentMode::ScaleToFill);
    backgroundView_->setAutoresizingMask(FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin |
                                         FlexibleTopMargin | FlexibleHeight | FlexibleBottomMargin);
    backgroundView_->setBackgroundColor(Color::clearColor());
    backgroundView_->setDelegate(std::static_pointer_cast<PVTouchableViewDelegate>(keep));
    key->addSubview(backgroundView_);

    // Moves the bubble from the presenting view's coordinates to the background's, then rounds the
    // origin up to whole units: (10.2, 30.5) becomes (11, 31). The size is not rounded.
    Rect frame = backgroundView_->convertRectFromView(container->frame(), view.get());
    frame.origin = {std::ceil(frame.x()), std::ceil(frame.y())};
    container->setFrame(frame);
    backgroundView_->addSubview(container);
    container->setContentView(contentView);
    container->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    // Must be set before show, which works on view_ and, through preShow, adds the navigation bar
    // to it.
    view_ = container;
    presentingView_ = view;
    backgroundView_->setPassthroughViews(passthroughViews_);
    show(animated);
}

// The anchor is converted to the key view's coordinates and the key view acts as the presenting
// view, so the display area and later resizes are worked out from it too.
void PVPopoverController::presentPopoverFromBarButtonItem(const BarButtonItem& item, unsigned directions,
                                                          bool animated) {
    auto key = keyView();
    presentPopoverFromRect(PVPopover::frameInView(item, key.get()), key, directions, animated);
}

void PVPopoverController::presentPopoverFromSubView(const View& subview, unsigned directions, bool animated) {
    auto key = keyView();
    presentPopoverFromRect(PVPopover::frameInView(subview, key.get()), key, directions, animated);
}

void PVPopoverController::presentPopoverFromSubView(const View& subview, const Rect& rect,
                                                    unsigned directions, bool animated) {
    auto key = keyView();
    presentPopoverFromRect(subview.convertRectToView(rect, key.get()), key, directions, animated);
}

// Needs view_ and content_ set; both callers see to that. Without animation the popover counts as
// visible at once and the appearance transition closes here; with animation both wait for the
// fade's callback.
void PVPopoverController::show(bool animated) {
    const auto properties = currentProperties();
    // Runs before the appearance transition, so the content appears with its bar and frame already
    // adjusted.
    if (properties.allowCustomization) preShow(content_);
    content_->beginAppearanceTransition(true, animated);
    view_->becomeFirstResponder();
    if (!animated) {
        popoverVisible_ = true;
        content_->endAppearanceTransition();
        return;
    }
    view_->setAlpha(0);
    // Example: the first fade-in captures 1. An animated dismissal started before it ends raises
    // the counter to 2, so the fade-in's callback finds a mismatch and does not mark the popover
    // visible. When the fade-out ends it still matches 2, and finishDismissal moves on to 3.
    const std::uint64_t presentation = ++presentation_;
    std::weak_ptr<PVPopoverController> weak = weak_from_this();
    ViewAnimation::beginAnimations("FadeIn");
    ViewAnimation::setAnimationDuration(kFadeDuration);
    ViewAnimation::setAnimationDelegate(std::static_pointer_cast<void>(shared_from_this()));
    ViewAnimation::setAnimationDidStopSelector([weak, presentation](const std::string&, bool, void*) {
        auto self = weak.lock();
        if (!self || self->presentation_ != presentation || !self->view_) return;
        self->view_->setUserInteractionEnabled(true);
        self->popoverVisible_ = true;
        self->content_->endAppearanceTransition();
    });
    view_->setAlpha(1);
    ViewAnimation::commitAnimations();
}

// Moves an existing bubble to a new anchor and does nothing when none is up. The container first
// computes its frame in the coordinates of `view`, and the last step converts that to the
// background's. Unlike at presentation, the origin is not rounded.
void PVPopoverController::repositionPopoverFromRect(const Rect& rect, const std::shared_ptr<View>& view,
                                                    unsigned permittedArrowDirections) {
    if (!view_ || !view || !backgroundView_) return;
    Rect displayArea = displayAreaForView(view);
    view_->updatePositionWithAnchorRect(rect, displayArea, permittedArrowDirections);
    // Later size changes convert from this view, so it has to follow the new anchor.
    presentingView_ = view;
    popoverArrowDirection_ = view_->arrowDirection();
    view_->setFrame(backgroundView_->convertRectFromView(view_->frame(), view.get()));
}

void PVPopoverController::dismissPopoverAnimated(bool animated) { dismissPopoverAnimated(animated, false); }

void PVPopoverController::dismissPopoverWithCallbackAnimated(bool animated) {
    dismissPopoverAnimated(animated, true);
}

// The common path of the dismissals. It begins the content's disappearance; finishDismissal ends
// it, either directly or when the fade is over. `userInitiated` is carried along only to decide
// whether the delegate is told.
void PVPopoverController::dismissPopoverAnimated(bool animated, bool userInitiated) {
    stopObservingOrientation();
    if (!view_) return;
    auto keep = shared_from_this();
    content_->beginAppearanceTransition(false, animated);
    // Cleared before the fade starts, so touches on the background during the fade-out are ignored
    // by viewWasTouched.
    popoverVisible_ = false;
    view_->resignFirstResponder();
    if (!animated) {
        finishDismissal(userInitiated);
        return;
    }
    view_->setUserInteractionEnabled(false);
    // Makes the callback of a fade-in still running, or of an earlier fade-out, out of date.
    const std::uint64_t presentation = ++presentation_;
    std::weak_ptr<PVPopoverController> weak = weak_from_this();
    ViewAnimation::beginAnimations("FadeOut");
    ViewAnimation::setAnimationDuration(kFadeDuration);
    ViewAnimation::setAnimationDelegate(std::static_pointer_cast<void>(keep));
    ViewAnimation::setAnimationDidStopSelector(
        [weak, presentation, userInitiated](const std::string&, bool, void*) {
            auto self = weak.lock();
            if (!self || self->presentation_ != presentation || !self->view_) return;
            self->finishDismissal(userInitiated);
        });
    view_->setAlpha(0);
    ViewAnimation::commitAnimations();
}

// Needs view_ and content_ set, and a disappearance already begun. All state is cleared before the
// delegate is called, so the delegate finds no bubble and can present again from its callback.
void PVPopoverController::finishDismissal(bool userInitiated) {
    // The delegate may release its reference to the controller during the report; this one keeps
    // the object valid until the method returns.
    auto keep = shared_from_this();
    // Also covers a dismissal without animation that interrupts a fade-in: that fade's callback no
    // longer matches.
    ++presentation_;
    popoverVisible_ = false;
    content_->endAppearanceTransition();
    view_->removeFromSuperview();
    view_.reset();
    if (backgroundView_) {
        backgroundView_->setDelegate({});
        backgroundView_->removeFromSuperview();
        backgroundView_.reset();
    }
    if (userInitiated)
        if (auto d = delegate()) d->popoverControllerDidDismissPopover(*this);
}

void PVPopoverController::viewWasTouched(PVTouchableView&) {
    // Touches count only between the end of the fade-in and the start of a dismissal.
    if (!popoverVisible_) return;
    auto keep = shared_from_this();
    auto d = delegate();
    // Having no delegate counts as consent. `keep` above holds the controller in case the delegate
    // lets go of it while answering.
    if (!d || d->popoverControllerShouldDismissPopover(*this)) dismissPopoverAnimated(true, true);
}

void PVPopoverController::setContentViewController(std::shared_ptr<ViewController> content) {
    if (content == content_) return;
    // Asking isViewLoaded first avoids loading a view only to remove it.
    if (content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    content_ = std::move(content);
    // Zero makes the next presentation ask the new content for its size.
    popoverContentSize_ = {};
}

void PVPopoverController::setContentViewController(std::shared_ptr<ViewController> content, bool,
                                                   Size newContentSize) {
    // Null is refused here, while the one-argument setter accepts it.
    if (!content || content == content_) return;
    if (content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    if (view_) view_->setContentView(nullptr);
    content_ = std::move(content);
    // A zero argument keeps the current size instead of asking the new content.
    if (newContentSize != Size{}) popoverContentSize_ = newContentSize;
    if (view_) {
        // Reads the properties again, so a look set since the presentation takes effect with the
        // new content.
        view_->setProperties(currentProperties());
        view_->setContentView(content_->view());
        // Runs the customization and the appearance calls for the new content without a fade; the
        // bubble is then fitted to the size.
        show(false);
        resizeBubble(popoverContentSize_);
    }
}

void PVPopoverController::setPopoverContentSize(Size size, bool) {
    popoverContentSize_ = size;
    if (view_) resizeBubble(size);
}

// Callers check view_ first.
void PVPopoverController::resizeBubble(Size contentSize) {
    view_->updateContentSize(contentSize);
    // The geometry is in the presenting view's coordinates; the bubble lives in the background's.
    auto presenting = presentingView_.lock();
    // If the presenting view no longer exists, the frame stays as updateContentSize left it.
    if (presenting && backgroundView_)
        view_->setFrame(backgroundView_->convertRectFromView(view_->frame(), presenting.get()));
}

void PVPopoverController::setPassthroughViews(std::vector<std::shared_ptr<View>> views) {
    passthroughViews_ = std::move(views);
    // The list is stored for later presentations and also passed to a background already up.
    if (backgroundView_) backgroundView_->setPassthroughViews(passthroughViews_);
}

void PVPopoverController::preShow(const std::shared_ptr<ViewController>& controller) {
    // Only a content controller of exactly the platform's navigation controller class is extended.
    if (!controller) return;
    const ViewController& content = *controller;
    // typeid compares the object's dynamic type, so subclasses of NavigationController are left
    // alone; a dynamic cast would let them in.
    if (typeid(content) != typeid(NavigationController)) return;
    preShowUINavigationController(std::static_pointer_cast<NavigationController>(controller));
}

void PVPopoverController::preShowUINavigationController(
    const std::shared_ptr<NavigationController>& navigation) {
    if (!view_) return;
    navigation->setNavigationBarHidden(true, false);
    // Makes pushes and pops call navigationControllerWillShowViewController, which refreshes the
    // replacement bar.
    navigation->setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(shared_from_this()));
    auto navView = navigation->view();
    // Centres the bar on the difference in widths, rounded up: a bubble of 320 and a navigation
    // view of 305 give 7.5, so an inset of 8 and a bar 304 wide.
    double inset = std::ceil((view_->frame().width() - navView->frame().width()) / 2);
    auto bar =
        LMNavigationBar::create(Rect(inset, navView->frame().y(), view_->frame().width() - 2 * inset, 44));
    bar->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    // The bar is looked up by this tag, so it must be tagged and added before the call at the end
    // of this method.
    bar->setTag(PVPopoverNavigationBarTag);
    view_->addSubview(bar);
    Rect f = navView->frame();
    // Makes room for the bar, whose position was taken from the old frame. A view at y 10 with
    // height 400 moves to y 54 with height 350, so its bottom edge rises from 410 to 404.
    navView->setFrame(Rect(f.x(), f.y() + 44, f.width(), f.height() - 50));
    // The screen on top is shown now: the bar takes its title and items.
    if (auto top = navigation->topViewController())
        navigationControllerWillShowViewController(*navigation, *top, false);
}

void PVPopoverController::navigationControllerWillShowViewController(NavigationController&,
                                                                     ViewController& vc, bool) {
    if (!view_) return;
    auto bar = std::dynamic_pointer_cast<LMNavigationBar>(view_->viewWithTag(PVPopoverNavigationBarTag));
    // No bar is found when the content was not customized.
    if (!bar) return;
    auto item = vc.navigationItem();
    bar->setTitle(item->title());
    bar->setRightBarButtonItem(item->rightBarButtonItem());
    auto left = item->leftBarButtonItem();
    // A screen without a left item of its own gets a back button, the first screen included. Its
    // handler holds the controller weakly, because the controller owns the bubble that holds the
    // bar.
    if (!left) {
        std::weak_ptr<PVPopoverController> weak = weak_from_this();
        left = BarButtonItem::create(Bundle::mainBundle()->localizedStringForKey("KLCommonMsg_Back"),
                                     BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
                                         if (auto self = weak.lock()) self->onBackButtonClicked();
                                     });
    }
    bar->setLeftBarButtonItem(left);
}

void PVPopoverController::onBackButtonClicked() {
    // The content is checked at the time of the click, as it may have been swapped since the
    // button was made.
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(content_))
        navigation->popViewControllerAnimated(true);
}

}  // namespace browser
