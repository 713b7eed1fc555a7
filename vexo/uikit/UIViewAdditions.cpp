/*
 * Reads and moves views through their frames, searches the view tree upwards and downwards, and
 * slides a view in and out with the keyboard's notifications. The edge and size accessors are the
 * base for the rest: position sums add them up along the superview chain, and the slide moves the
 * view with them. Presenting and dismissing each post a "will" notification before the view moves
 * and a "did" notification once the move has ended, both with user info computed from the view's
 * height and the screen. Apart from the view tree itself, the functions keep no state between
 * calls.
 */
#include "vexo/uikit/UIViewAdditions.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo::UIViewAdditions {

using platform::Point;
using platform::Rect;
using platform::Size;

double left(const View& view) { return view.frame().x(); }
double top(const View& view) { return view.frame().y(); }
double right(const View& view) { return view.frame().x() + view.frame().width(); }
double bottom(const View& view) { return view.frame().y() + view.frame().height(); }
double centerX(const View& view) { return view.center().x; }
double centerY(const View& view) { return view.center().y; }
double width(const View& view) { return view.frame().width(); }
double height(const View& view) { return view.frame().height(); }
Point origin(const View& view) { return view.frame().origin; }
Size size(const View& view) { return view.frame().size; }

// The setters edit a copy of the frame and hand it back whole, so each change reaches the view
// through one setFrame call.
void setLeft(View& view, double x) {
    Rect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

void setTop(View& view, double y) {
    Rect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

// The width is kept and the view moves: with a width of 100, a right edge of 320 puts the left
// edge at 220.
void setRight(View& view, double rightEdge) {
    Rect frame = view.frame();
    frame.origin.x = rightEdge - frame.width();
    view.setFrame(frame);
}

void setBottom(View& view, double bottomEdge) {
    Rect frame = view.frame();
    frame.origin.y = bottomEdge - frame.height();
    view.setFrame(frame);
}

// The centre setters go through the view's centre and pass the other coordinate back unchanged.
void setCenterX(View& view, double x) { view.setCenter({x, view.center().y}); }
void setCenterY(View& view, double y) { view.setCenter({view.center().x, y}); }

void setWidth(View& view, double w) {
    Rect frame = view.frame();
    frame.size.width = w;
    view.setFrame(frame);
}

void setHeight(View& view, double h) {
    Rect frame = view.frame();
    frame.size.height = h;
    view.setFrame(frame);
}

void setOrigin(View& view, Point p) {
    Rect frame = view.frame();
    frame.origin = p;
    view.setFrame(frame);
}

void setSize(View& view, Size s) {
    Rect frame = view.frame();
    frame.size = s;
    view.setFrame(frame);
}

namespace {

// Walks the view and its ancestors.
template <class Visit>
void forChain(const View& view, Visit&& visit) {
    const View* current = &view;
    // Owns the superview that the raw pointer refers to; without it the pointer could dangle once
    // the temporary returned by superview() is gone.
    std::shared_ptr<View> holder;
    while (current) {
        visit(*current);
        holder = current->superview();
        current = holder.get();
    }
}

// Gives 0 for a view that does not scroll, so callers can subtract it for each view in a chain
// without testing the type.
double scrollOffset(const View& view, bool horizontal) {
    const auto* scroll = dynamic_cast<const platform::ScrollView*>(&view);
    if (!scroll) return 0;
    return horizontal ? scroll->contentOffset().x : scroll->contentOffset().y;
}

// The %g format keeps six significant digits and drops trailing zeros, so 372.0 is written as 372
// and 372.5 stays as it is.
std::string stringFromPoint(Point p) {
    char text[96];
    std::snprintf(text, sizeof text, "{%g, %g}", p.x, p.y);
    return text;
}

template <class Measure>
double sumOfSubviews(const View& view, long from, long to, Measure&& measure) {
    const auto& subviews = view.subviews();
    // A start past the last subview also gives 0, which covers an empty view. With three subviews,
    // the range 1 to 9 adds up indexes 1 and 2.
    if (from < 0 || from > to || static_cast<unsigned long>(from) >= subviews.size()) return 0;
    double sum = 0;
    for (long i = from; i <= to && static_cast<unsigned long>(i) < subviews.size(); ++i)
        sum += measure(*subviews[static_cast<std::size_t>(i)]);
    return sum;
}

// The view is the notification's object, and its user info is computed at each posting, so a
// height changed during the slide shows in the later notification.
void postKeyboardNotification(const char* name, const std::shared_ptr<View>& view) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        name, view, userInfoForKeyboardNotification(*view));
}

void dismissAsKeyboardAnimationDidStop(const std::shared_ptr<View>& view) {
    // Posted before the removal, so observers are told while the view still has its superview.
    postKeyboardNotification(platform::KeyboardDidHideNotification, view);
    view->removeFromSuperview();
}

}  // namespace

double ttScreenX(const View& view) {
    double x = 0;
    forChain(view, [&](const View& v) { x += left(v); });
    return x;
}

double ttScreenY(const View& view) {
    double y = 0;
    forChain(view, [&](const View& v) { y += top(v); });
    return y;
}

// A view at 110 inside a scroll view at 0 that is scrolled by 30 comes out at 80, where ttScreenX
// gives 110.
double screenViewX(const View& view) {
    double x = 0;
    forChain(view, [&](const View& v) { x += left(v) - scrollOffset(v, true); });
    return x;
}

double screenViewY(const View& view) {
    double y = 0;
    forChain(view, [&](const View& v) { y += top(v) - scrollOffset(v, false); });
    return y;
}

Rect screenFrame(const View& view) {
    return {screenViewX(view), screenViewY(view), width(view), height(view)};
}

// The walk stops on reaching the ancestor, whose own origin is not added. With a null ancestor, or
// one outside the chain, it runs to the root and gives the same sums as ttScreenX and ttScreenY.
Point offsetFromView(const View& view, const View* ancestor) {
    Point offset;
    const View* current = &view;
    std::shared_ptr<View> holder;
    while (current && current != ancestor) {
        offset.x += left(*current);
        offset.y += top(*current);
        holder = current->superview();
        current = holder.get();
    }
    return offset;
}

double orientationWidth(const View& view) {
    return VXLayout::interfaceOrientationIsPortrait() ? height(view) : width(view);
}

double orientationHeight(const View& view) {
    return VXLayout::interfaceOrientationIsPortrait() ? width(view) : height(view);
}

double heightForSubviewsFromIndex(const View& view, long from, long to) {
    return sumOfSubviews(view, from, to, [](const View& v) { return height(v); });
}

double widthForSubviewsFromIndex(const View& view, long from, long to) {
    return sumOfSubviews(view, from, to, [](const View& v) { return width(v); });
}

std::shared_ptr<platform::ViewController> viewController(const View& view) {
    for (std::shared_ptr<View> current = view.superview(); current; current = current->superview()) {
        std::shared_ptr<platform::Responder> responder = current->viewController();
        // A superview without a controller, or whose responder is of neither type below, is passed
        // over and the search goes on upwards.
        if (!responder) continue;
        if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(responder))
            return navigation->topViewController();
        if (auto controller = std::dynamic_pointer_cast<platform::ViewController>(responder))
            return controller;
    }
    return nullptr;
}

// Builds on viewController: null when no superview yields a controller, otherwise the result
// itself if it is a navigation controller, or else the one it reports.
std::shared_ptr<platform::NavigationController> navigationController(const View& view) {
    std::shared_ptr<platform::ViewController> controller = viewController(view);
    if (!controller) return nullptr;
    if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(controller))
        return navigation;
    return controller->navigationController();
}

std::shared_ptr<View> findFirstResponderInView(const View& view) {
    // shared_from_this on a const view yields a pointer to const, hence the cast. It also requires
    // the view to be owned by a shared pointer already.
    if (view.isFirstResponder())
        return std::const_pointer_cast<View>(std::static_pointer_cast<const View>(view.shared_from_this()));
    // Depth first: a subview is tested, then its whole subtree, before the next sibling.
    for (const std::shared_ptr<View>& subview : view.subviews()) {
        if (subview->isFirstResponder()) return subview;
        if (std::shared_ptr<View> found = findFirstResponderInView(*subview)) return found;
    }
    return nullptr;
}

std::shared_ptr<View> findFirstResponder(const platform::Window& window) {
    return findFirstResponderInView(window);
}

// Takes the last subview each time and reads the list afresh, since removal changes it. The loop
// ends only because every removal shortens the list.
void removeAllSubviews(View& view) {
    while (!view.subviews().empty()) view.subviews().back()->removeFromSuperview();
}

void addSubviewsFromArray(View& view, const std::vector<std::shared_ptr<View>>& subviews) {
    for (const std::shared_ptr<View>& subview : subviews) view.addSubview(subview);
}

namespace detail {
void logRemoved(const View& view) {
    VXLOG(0x200000, "remove view success:%@\n",
          platform::stringWithFormat("<view %p>", static_cast<const void*>(&view)));
}
}  // namespace detail

namespace {

// The bars' own background setters, the first that the view has: the toolbar's and the navigation bar's for
// bar metrics, then the search bar's. Answers whether the view is such a bar.
bool setBarBackgroundImage(View& view, std::shared_ptr<platform::Image> image) {
    if (auto* toolbar = dynamic_cast<platform::Toolbar*>(&view)) {
        toolbar->setBackgroundImage(std::move(image), platform::BarMetrics::Default);
        return true;
    }
    if (auto* navigationBar = dynamic_cast<platform::NavigationBar*>(&view)) {
        navigationBar->setBackgroundImage(std::move(image), platform::BarMetrics::Default);
        return true;
    }
    if (auto* searchBar = dynamic_cast<platform::SearchBar*>(&view)) {
        searchBar->setBackgroundImage(std::move(image));
        return true;
    }
    return false;
}

}  // namespace

// Every bar of the platform has a background setter of its own, so none needs the tagged image view that
// a bar without one would get.
void setBackgroundImage(View& view, std::shared_ptr<platform::Image> image) {
    setBarBackgroundImage(view, std::move(image));
}

void removeBackgroundImage(View& view) {
    // A null image clears a bar's background; the search for a tagged view is reached only when
    // the view is no bar.
    if (setBarBackgroundImage(view, nullptr)) return;
    for (const std::shared_ptr<View>& subview : view.subviews()) {
        if (subview->tag() == VXBackgroundImageTag) {
            subview->removeFromSuperview();
            // Leaves at once, because the removal changes the list being iterated. Only the first
            // direct subview with the tag is taken out.
            return;
        }
    }
}

platform::Value userInfoForKeyboardNotification(const View& view) {
    const Rect screen = VXLayout::screenBounds();
    const double x = std::floor(screen.width() / 2 - width(view) / 2);
    // For a view 216 high on a screen 480 high, half is 108: the centre's y begins at 588, just
    // below the screen, and ends at 372, with the view resting on the bottom edge.
    const double half = std::floor(height(view) / 2);
    return platform::Value::dictionary(
        {{UIKeyboardBoundsUserInfoKey,
          platform::Value(platform::stringFromRect({0, 0, screen.width(), height(view)}))},
         {UIKeyboardCenterBeginUserInfoKey, platform::Value(stringFromPoint({x, screen.height() + half}))},
         {UIKeyboardCenterEndUserInfoKey, platform::Value(stringFromPoint({x, screen.height() - half}))}});
}

void presentAsKeyboardInView(const std::shared_ptr<View>& view, const std::shared_ptr<View>& container) {
    if (!view || !container) return;
    postKeyboardNotification(platform::KeyboardWillShowNotification, view);
    // The start position is set before the animation block opens, so only the later move is
    // animated. In a container 480 high, a view 216 high starts at 480 and ends at 264.
    setTop(*view, height(*container));
    container->addSubview(view);
    // The callback holds the view weakly so that it does not itself keep the view alive; if the
    // view has gone by then, did-show is not posted.
    std::weak_ptr<View> weak = view;
    platform::ViewAnimation::beginAnimations("");
    platform::ViewAnimation::setAnimationDuration(0.5);
    platform::ViewAnimation::setAnimationDelegate(view);
    platform::ViewAnimation::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
        if (std::shared_ptr<View> shown = weak.lock())
            postKeyboardNotification(platform::KeyboardDidShowNotification, shown);
    });
    setTop(*view, top(*view) - height(*view));
    platform::ViewAnimation::commitAnimations();
}

// Both paths finish in dismissAsKeyboardAnimationDidStop: the animated one from the callback after
// the slide, the other directly before this function returns.
void dismissAsKeyboard(const std::shared_ptr<View>& view, bool animated) {
    if (!view) return;
    postKeyboardNotification(platform::KeyboardWillHideNotification, view);
    if (animated) {
        platform::ViewAnimation::beginAnimations("");
        platform::ViewAnimation::setAnimationDuration(0.5);
        platform::ViewAnimation::setAnimationDelegate(view);
        std::weak_ptr<View> weak = view;
        platform::ViewAnimation::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
            if (std::shared_ptr<View> hidden = weak.lock()) dismissAsKeyboardAnimationDidStop(hidden);
        });
    }
    // With animation this move falls between begin and commit and so becomes the slide; without it
    // the view jumps down by its height.
    setTop(*view, top(*view) + height(*view));
    if (animated) {
        platform::ViewAnimation::commitAnimations();
    } else {
        dismissAsKeyboardAnimationDidStop(view);
    }
}

Rect frameWithKeyboardSubtracted(const View& view, double extra) {
    Rect frame = view.frame();
    if (!VXHasFirstResponder()) return frame;
    const double screenHeight = VXLayout::screenBounds().height();
    // How far the frame's bottom reaches below the keyboard's top edge. On a screen 480 high with
    // a keyboard of 216 and no extra, that edge is at 264; a view at 44 with height 400 ends at
    // 444, overlaps by 180 and is cut to 220. A zero or negative overlap leaves the frame whole.
    const double overlap =
        (ttScreenY(view) + frame.height()) - (screenHeight - (VXLayout::keyboardHeight() + extra));
    if (overlap > 0) frame.size.height = frame.height() - overlap;
    return frame;
}

void drawRoundRectangleInRect(const Rect& rect, double radius) {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    context->beginPath();
    // Starts halfway along the left edge, clear of the corners, so that each of the four arcs has
    // a straight run leading into it. The corners follow in order round the rectangle, and closing
    // the path joins the last arc to the start.
    context->moveTo(rect.minX(), rect.midY());
    context->addArcToPoint(rect.minX(), rect.minY(), rect.midX(), rect.minY(), radius);
    context->addArcToPoint(rect.maxX(), rect.minY(), rect.maxX(), rect.midY(), radius);
    context->addArcToPoint(rect.maxX(), rect.maxY(), rect.midX(), rect.maxY(), radius);
    context->addArcToPoint(rect.minX(), rect.maxY(), rect.minX(), rect.midY(), radius);
    context->closePath();
    // Fills with whatever fill colour the context holds; the caller sets it beforehand.
    context->drawPath(platform::PathDrawingMode::Fill);
}

}  // namespace vexo::UIViewAdditions
