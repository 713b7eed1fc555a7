#pragma once
// View categories of the component: frame accessors by edge and dimension, screen-position sums,
// hierarchy and responder searches, a background image for bars and views, a view that slides in and out
// like the keyboard (posting the keyboard's notifications), and a filled round rectangle.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
class NavigationController;
class ViewController;
class Window;
}  // namespace platform

namespace vexo::UIViewAdditions {

using platform::View;

// The tag of a background image view that removeBackgroundImage takes out of a view that is no bar.
inline constexpr long VXBackgroundImageTag = 323972389;

// The keys of the keyboard-like slide's notification user info.
inline constexpr const char* UIKeyboardBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";
inline constexpr const char* UIKeyboardCenterBeginUserInfoKey = "UIKeyboardCenterBeginUserInfoKey";
inline constexpr const char* UIKeyboardCenterEndUserInfoKey = "UIKeyboardCenterEndUserInfoKey";

double left(const View& view);
void setLeft(View& view, double x);
double top(const View& view);
void setTop(View& view, double y);
double right(const View& view);
void setRight(View& view, double right);
double bottom(const View& view);
void setBottom(View& view, double bottom);
double centerX(const View& view);
void setCenterX(View& view, double x);
double centerY(const View& view);
void setCenterY(View& view, double y);
double width(const View& view);
void setWidth(View& view, double width);
double height(const View& view);
void setHeight(View& view, double height);
platform::Point origin(const View& view);
void setOrigin(View& view, platform::Point origin);
platform::Size size(const View& view);
void setSize(View& view, platform::Size size);

// Sums of left (top) over the view and its ancestors; the screenView forms subtract every scroll view's
// content offset in the chain.
double ttScreenX(const View& view);
double ttScreenY(const View& view);
double screenViewX(const View& view);
double screenViewY(const View& view);
platform::Rect screenFrame(const View& view);
platform::Point offsetFromView(const View& view, const View* ancestor);
double orientationWidth(const View& view);
double orientationHeight(const View& view);
// Sums over the subviews from `from` to `to` (inclusive, stopping at the end); 0 when from is negative or
// past `to`.
double heightForSubviewsFromIndex(const View& view, long from, long to);
double widthForSubviewsFromIndex(const View& view, long from, long to);

// The view controller of the nearest superview that has one (a navigation controller stands for its top
// view controller); the search starts at the superview.
std::shared_ptr<platform::ViewController> viewController(const View& view);
std::shared_ptr<platform::NavigationController> navigationController(const View& view);
// The first responder in the window, or in the view's subtree.
std::shared_ptr<View> findFirstResponder(const platform::Window& window);
std::shared_ptr<View> findFirstResponderInView(const View& view);

template <class T>
std::shared_ptr<T> descendantOrSelfWithClass(const std::shared_ptr<View>& view) {
    if (!view) return nullptr;
    if (auto typed = std::dynamic_pointer_cast<T>(view)) return typed;
    for (const std::shared_ptr<View>& subview : view->subviews())
        if (auto found = descendantOrSelfWithClass<T>(subview)) return found;
    return nullptr;
}

template <class T>
std::shared_ptr<T> ancestorOrSelfWithClass(const std::shared_ptr<View>& view) {
    for (std::shared_ptr<View> current = view; current; current = current->superview())
        if (auto typed = std::dynamic_pointer_cast<T>(current)) return typed;
    return nullptr;
}

namespace detail {
void logRemoved(const View& view);
}

void removeAllSubviews(View& view);
void addSubviewsFromArray(View& view, const std::vector<std::shared_ptr<View>>& subviews);
// Removes every direct subview that is a T.
template <class T>
void removeSubviewClass(View& view) {
    std::vector<std::shared_ptr<View>> doomed;
    for (const std::shared_ptr<View>& subview : view.subviews())
        if (std::dynamic_pointer_cast<T>(subview)) doomed.push_back(subview);
    for (const std::shared_ptr<View>& subview : doomed) {
        subview->removeFromSuperview();
        detail::logRemoved(*subview);
    }
}
// Bars (toolbar, navigation bar, search bar) take the image as their background; other views are left
// alone. Removing clears a bar's background, or takes a tagged image view out of any other view.
void setBackgroundImage(View& view, std::shared_ptr<platform::Image> image);
void removeBackgroundImage(View& view);

platform::Value userInfoForKeyboardNotification(const View& view);
// Slides the view up from the container's bottom edge in 0.5 s, posting will-show and did-show.
void presentAsKeyboardInView(const std::shared_ptr<View>& view, const std::shared_ptr<View>& container);
// Slides it down (or moves it at once) and removes it, posting will-hide and did-hide.
void dismissAsKeyboard(const std::shared_ptr<View>& view, bool animated);
// The frame shortened by what a keyboard (plus `extra`) would cover while the key window has a first
// responder.
platform::Rect frameWithKeyboardSubtracted(const View& view, double extra);

// Fills a rectangle with rounded corners in the current graphics context.
void drawRoundRectangleInRect(const platform::Rect& rect, double radius);

}  // namespace vexo::UIViewAdditions
