/*
 * Presents a content controller's view in a box on a window-sized backdrop, and takes both down
 * again. Presenting builds the backdrop and box, adds them to the anchor's window and lets place()
 * choose the side and frame; place() runs again when the content, its size or the interface
 * orientation changes. The backdrop receives touches outside the box and reports a finished one to
 * tappedOutside(). Both ways of dismissing meet in dismiss(), which does nothing unless visible_
 * is set. While shown, the popover owns itself through self_, so dismiss() must run before it can
 * be destroyed.
 */
#include "platform/ui/PopoverController.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kArrow = 13;   // the gap the arrow takes between the anchor and the box
constexpr double kMargin = 10;  // the box keeps this far from the screen's edges

// Covers the window: lets touches through on pass-through views, and a tap on it dismisses the popover.
class PopoverBackdrop : public View {
public:
    std::weak_ptr<PopoverController> owner;
    // A hit on the box or its content is returned as it is. When the backdrop itself is hit, the
    // window is tested again without it, and the view found there gets the touch only if the
    // popover lists it as pass-through; otherwise the backdrop keeps the touch.
    std::shared_ptr<View> hitTest(Point p, Event* event) override {
        auto hit = View::hitTest(p, event);
        if (hit.get() != this) return hit;
        auto o = owner.lock();
        if (o) {
            // Below the backdrop: a pass-through view gets the touch.
            auto w = window();
            if (w) {
                Point wp = convertPointToView(p, nullptr);
                // Switched off so that the window's hit test looks past the backdrop instead of
                // finding it again and calling back into this method. It must be switched on again
                // before returning, or later taps would miss the backdrop.
                setUserInteractionEnabled(false);
                auto below = w->hitTest(wp, event);
                setUserInteractionEnabled(true);
                if (below && o->isPassthrough(below.get())) return below;
            }
        }
        return hit;
    }
    // The empty handlers stop touches here; the Responder versions would pass them on to the next
    // responder.
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet&, Event*) override {
        if (auto o = owner.lock()) o->tappedOutside();
    }
    void touchesCancelled(const TouchSet&, Event*) override {}
};

}  // namespace

std::shared_ptr<PopoverController> PopoverController::create(std::shared_ptr<ViewController> content) {
    return std::make_shared<PopoverController>(std::move(content));
}

PopoverController::PopoverController(std::shared_ptr<ViewController> content)
    : content_(std::move(content)) {}

PopoverController::~PopoverController() {
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (backdrop_) backdrop_->removeFromSuperview();
}

// While shown, the old view leaves the box and the new one enters it, each between its own begin
// and end appearance calls. place() runs in between because the new content may want another size.
// When hidden, only the pointer changes.
void PopoverController::setContentViewController(std::shared_ptr<ViewController> vc, bool) {
    if (visible_ && content_ && content_->isViewLoaded()) {
        content_->beginAppearanceTransition(false, false);
        content_->view()->removeFromSuperview();
        content_->endAppearanceTransition();
    }
    content_ = std::move(vc);
    if (visible_ && content_) {
        content_->beginAppearanceTransition(true, false);
        auto v = content_->view();
        v->setTransform(AffineTransform::identity());
        v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        box_->addSubview(v);
        place();
        content_->endAppearanceTransition();
    }
}

// A size set by the caller wins over the content's own; the fixed size serves a popover without
// content.
Size PopoverController::popoverContentSize() const {
    if (contentSize_) return *contentSize_;
    return content_ ? content_->contentSizeForViewInPopover() : Size{320, 1100};
}

void PopoverController::setPopoverContentSize(Size size, bool) {
    contentSize_ = size;
    if (visible_) place();
}

// A view counts when it is in either list or lies inside a listed view, so listing a toolbar
// covers its buttons. `hit` must not be null.
bool PopoverController::isPassthrough(const View* hit) const {
    for (const auto* list : {&passthrough_, &extraPassthrough_})
        for (const auto& v : *list)
            if (v && (hit == v.get() || hit->isDescendantOfView(v.get()))) return true;
    return false;
}

void PopoverController::tappedOutside() {
    auto self = shared_from_this();
    if (auto d = delegate(); d && !d->popoverControllerShouldDismissPopover(*this)) return;
    // The delegate hears of it once the popover is gone.
    std::weak_ptr<PopoverController> weak = self;
    // The callback holds the popover weakly, so a running animation does not keep it alive.
    dismiss(true, [weak] {
        auto p = weak.lock();
        if (!p) return;
        if (auto d = p->delegate()) d->popoverControllerDidDismissPopover(*p);
    });
}

void PopoverController::presentPopoverFromRect(const Rect& rect, const std::shared_ptr<View>& view,
                                               unsigned arrowDirections, bool animated) {
    auto window = view ? view->window() : nullptr;
    if (!window || !content_) return;
    // An earlier showing is ended first, because dismiss() resets self_, backdrop_ and box_, which
    // are set anew below.
    if (visible_) dismissPopoverAnimated(false);
    self_ = shared_from_this();
    anchorView_ = view;
    anchorRect_ = rect;
    // No direction at all is taken as every direction.
    permitted_ = arrowDirections ? arrowDirections : PopoverArrowDirectionAny;
    auto backdrop = View::make<PopoverBackdrop>();
    backdrop->owner = self_;
    backdrop->setBackgroundColor(std::nullopt);
    ViewController::placeRootView(*backdrop, Application::sharedApplication()->statusBarOrientation());
    backdrop_ = backdrop;
    box_ = View::create();
    box_->setClipsToBounds(true);
    box_->layer().setCornerRadius(8);
    box_->layer().setBorderWidth(1);
    box_->layer().setBorderColor(Color{0, 0, 0, 0.8});
    box_->setBackgroundColor(Color::colorWithWhite(0.1, 0.95));
    backdrop_->addSubview(box_);
    content_->beginAppearanceTransition(true, animated);
    auto v = content_->view();
    v->setTransform(AffineTransform::identity());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    box_->addSubview(v);
    window->addSubview(backdrop_);
    visible_ = true;
    // place() converts the anchor's rectangle into the backdrop's coordinates, so the backdrop is
    // put in the window first.
    place();
    // The popover turns with the interface and stays beside its anchor.
    std::weak_ptr<PopoverController> weakSelf = self_;
    // Registered with this as owner, which is how dismiss() and the destructor remove it. The
    // handler turns the backdrop first, since place() measures its bounds.
    NotificationCenter::defaultCenter()->addObserver(
        ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [weakSelf](const Notification&) {
            auto p = weakSelf.lock();
            if (!p || !p->backdrop_) return;
            ViewController::placeRootView(*p->backdrop_,
                                          Application::sharedApplication()->statusBarOrientation());
            p->place();
        },
        this);
    std::weak_ptr<ViewController> weak = content_;
    auto done = [weak] {
        if (auto c = weak.lock()) c->endAppearanceTransition();
    };
    // The animation block is empty: the box does not move or fade, and only the content's end call
    // waits for the completion.
    if (animated)
        ViewAnimation::animateWithDuration(0.2, 0, ViewAnimationOptionAllowUserInteraction, {},
                                           [done](bool) { done(); });
    else
        done();
}

void PopoverController::presentPopoverFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item,
                                                        unsigned arrowDirections, bool animated) {
    auto v = item ? item->view() : nullptr;
    if (!v) return;
    // The bar the item is on keeps working while the popover is shown.
    extraPassthrough_.clear();
    if (auto bar = v->superview()) extraPassthrough_.push_back(bar);
    // The item view's whole bounds are the anchor, given in that view's own coordinates.
    presentPopoverFromRect(v->bounds(), v, arrowDirections, animated);
}

// Picks a side of the anchor, cuts the wanted size to the room there and centres the box on the
// anchor as far as the room allows. An anchor view that no longer exists is replaced by an empty
// rectangle in the middle of the area.
void PopoverController::place() {
    auto anchor = anchorView_.lock();
    if (!backdrop_ || !box_) return;
    Rect area = backdrop_->bounds().insetBy(kMargin, kMargin);
    Rect r = anchor ? anchor->convertRectToView(anchorRect_, backdrop_.get()) : Rect(area.center(), Size{});
    Size want = popoverContentSize();
    struct Option {
        PopoverArrowDirection dir;
        Rect room;  // where the box may go for this side
    };
    // An arrow pointing up means a box below the anchor, and one pointing left a box to its right.
    // The order matters: the first permitted side that fits wins.
    Option options[] = {
        {PopoverArrowDirectionUp,
         Rect(area.x(), r.maxY() + kArrow, area.width(), area.maxY() - r.maxY() - kArrow)},
        {PopoverArrowDirectionDown, Rect(area.x(), area.y(), area.width(), r.minY() - kArrow - area.y())},
        {PopoverArrowDirectionLeft,
         Rect(r.maxX() + kArrow, area.y(), area.maxX() - r.maxX() - kArrow, area.height())},
        {PopoverArrowDirectionRight, Rect(area.x(), area.y(), r.minX() - kArrow - area.x(), area.height())},
    };
    const Option* chosen = nullptr;
    double best = -1;
    for (const auto& o : options) {
        if (!(permitted_ & o.dir) || o.room.width() <= 0 || o.room.height() <= 0) continue;
        bool fits = o.room.width() >= want.width && o.room.height() >= want.height;
        // If no side fits, the one showing the largest part of the box wins. On a 768 by 1024
        // backdrop with the anchor at (100, 100), 50 by 30, and 320 by 1100 wanted, below gives
        // 320 × 871 and to the right 320 × 1004, so the box goes right, 1004 high.
        double fit = std::min(want.width, o.room.width()) * std::min(want.height, o.room.height());
        if (fits) {
            chosen = &o;
            break;
        }
        if (fit > best) {
            best = fit;
            chosen = &o;
        }
    }
    // No permitted side has any room: the whole area inside the margins is used.
    Rect room = chosen ? chosen->room : area;
    arrow_ = chosen ? chosen->dir : PopoverArrowDirectionUnknown;
    Size size{std::min(want.width, room.width()), std::min(want.height, room.height())};
    double x, y;
    if (arrow_ == PopoverArrowDirectionUp || arrow_ == PopoverArrowDirectionDown) {
        // The size was cut to the room above, so the upper bound does not fall below the lower
        // one, as std::clamp requires.
        x = std::clamp(r.midX() - size.width / 2, room.x(), room.maxX() - size.width);
        y = arrow_ == PopoverArrowDirectionUp ? room.y() : room.maxY() - size.height;
    } else {
        y = std::clamp(r.midY() - size.height / 2, room.y(), room.maxY() - size.height);
        x = arrow_ == PopoverArrowDirectionLeft ? room.x() : room.maxX() - size.width;
    }
    box_->setFrame(Rect(x, y, size.width, size.height));
    if (content_ && content_->isViewLoaded()) content_->view()->setFrame(box_->bounds());
}

void PopoverController::dismissPopoverAnimated(bool animated) { dismiss(animated, {}); }

void PopoverController::dismiss(bool animated, std::function<void()> after) {
    if (!visible_) return;
    visible_ = false;
    // self_ may be the last owner and is reset below; this reference keeps the object alive until
    // the method returns.
    auto keep = shared_from_this();
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    auto content = content_;
    if (content) content->beginAppearanceTransition(false, animated);
    auto backdrop = backdrop_;
    auto box = box_;
    backdrop_.reset();
    box_.reset();
    arrow_ = PopoverArrowDirectionUnknown;
    extraPassthrough_.clear();
    // Holds its own references to the content and backdrop, since the members are already cleared
    // when it runs. The `after` step comes last, once the content has heard that it disappeared.
    auto finish = [content, backdrop, after = std::move(after)] {
        if (content && content->isViewLoaded()) content->view()->removeFromSuperview();
        if (backdrop) backdrop->removeFromSuperview();
        if (content) content->endAppearanceTransition();
        if (after) after();
    };
    // The popover goes at once; the content hears it has disappeared after the fade.
    if (backdrop) backdrop->removeFromSuperview();
    if (animated)
        ViewAnimation::animateWithDuration(0.2, 0, ViewAnimationOptionAllowUserInteraction, {},
                                           [finish](bool) { finish(); });
    else
        finish();
    self_.reset();
}

}  // namespace platform
