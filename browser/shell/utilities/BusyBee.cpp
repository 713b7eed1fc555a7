/*
 * Shows busy indicators as subviews of a host view and takes them off again. The showing functions
 * all end in one of the two showBusyBee overloads; with a text, that overload also adds a label,
 * observes orientation changes and turns the host at once. The panel variant makes a dark square
 * and uses it as the host, so the turn falls on the panel and not on the view behind it. The
 * orientation observations are shared state, kept by host until removeBusyBee is called for that
 * same host.
 */
#include "browser/shell/utilities/BusyBee.h"

#include <cmath>
#include <map>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace browser::BusyBee {

using namespace platform;

namespace {

// The orientation observations the busy texts added, by host view: removing the indicators removes only
// these, never the view's other observations.
struct Observations {
    // The host's address serves only as a key and is never followed; a host has one token for each
    // text shown on it.
    std::map<const View*, std::vector<NotificationCenter::Token>> byView;
};

std::shared_ptr<Observations> observations() { return Singletons::get<Observations>(); }

std::shared_ptr<ActivityIndicatorView> indicator(const Rect& rect, ActivityIndicatorViewStyle style) {
    auto spinner = ActivityIndicatorView::withStyle(style);
    spinner->setFrame(rect);
    spinner->setBackgroundColor(Color::clearColor());
    spinner->startAnimating();
    return spinner;
}

}  // namespace

void showBusyBee(View& view, const Rect& rect) {
    view.addSubview(indicator(rect, ActivityIndicatorViewStyle::Gray));
}

void showBusyBee(View& view, const Rect& rect, ActivityIndicatorViewStyle style,
                 const std::optional<std::string>& label) {
    view.addSubview(indicator(rect, style));
    if (!label) return;
    Rect f = view.frame();
    // The text starts 50 below the host's top edge, wherever the spinner is, and spans the full
    // width so that centring works.
    auto text = Label::create(Rect(0, 50, f.width(), f.height()));
    text->setAutoresizingMask(FlexibleBottomMargin);
    text->setBackgroundColor(Color::clearColor());
    text->setTextColor(Color::whiteColor());
    text->setFont(Font::systemFontOfSize(16));
    text->setTextAlignment(TextAlignment::Center);
    text->setText(*label);
    text->setTag(kLabelTag);
    view.addSubview(text);
    // Held weakly, so the observation does not keep the host alive; after the host is gone the
    // callback does nothing.
    std::weak_ptr<View> weak = view.sharedView();
    auto token = NotificationCenter::defaultCenter()->addObserver(
        DeviceOrientationDidChangeNotification, nullptr,
        [weak](const Notification&) {
            if (auto v = weak.lock()) adjustLableSize(*v);
        },
        &view);
    observations()->byView[&view].push_back(token);
    // The observer only hears of later changes, so the present orientation is applied here.
    transformAlert(view);
}

void showBusyBeeAtCenter(View& view, double size) {
    Size s = view.frame().size;
    showBusyBee(view, Rect((s.width - size) / 2, (s.height - size) / 2, size, size));
}

void showBusyBeeAtCenter(View& view, double size, ActivityIndicatorViewStyle style,
                         const std::optional<std::string>& label) {
    Size s = view.frame().size;
    showBusyBee(view, Rect((s.width - size) / 2, (s.height - size) / 2, size, size), style, label);
}

Rect BusyBeeAtCenter(const View& view, double size) {
    // The centre is in superview coordinates, so the result suits a sibling of the view: centre
    // (160, 240) with size 20 gives (150, 230, 20, 20).
    Point c = view.center();
    return Rect(c.x - size / 2, c.y - size / 2, size, size);
}

void showBusyBeeWithBGViewAtCenter(View& view, double size, const std::optional<std::string>& label) {
    double side = 5 * size;
    Size s = view.frame().size;
    // Truncation keeps the origin whole: size 37 in a 320 by 480 view gives side 185, and (67.5,
    // 147.5) becomes (67, 147).
    auto panel =
        View::create(Rect(std::trunc((s.width - side) / 2), std::trunc((s.height - side) / 2), side, side));
    panel->setBackgroundColor(Color::blackColor());
    panel->layer().setCornerRadius(10);
    panel->setAlpha(0.7);
    panel->setTag(kBackgroundPanelTag);
    showBusyBeeAtCenter(*panel, size, ActivityIndicatorViewStyle::WhiteLarge, label);
    view.addSubview(panel);
}

void centerBusyBee(View& view) {
    Size s = view.frame().size;
    for (auto& sub : view.subviews())
        if (std::dynamic_pointer_cast<ActivityIndicatorView>(sub))
            sub->setCenter({s.width / 2, s.height / 2});
}

void removeBusyBee(View& view) {
    // Gathered first, so that no view is removed while the subviews are being walked.
    std::vector<std::shared_ptr<View>> spinners;
    for (auto& sub : view.subviews())
        if (std::dynamic_pointer_cast<ActivityIndicatorView>(sub)) spinners.push_back(sub);
    for (auto& s : spinners) s->removeFromSuperview();
    if (spinners.empty()) return;
    auto obs = observations();
    auto it = obs->byView.find(&view);
    if (it == obs->byView.end()) return;
    for (auto token : it->second) NotificationCenter::defaultCenter()->removeObserver(token);
    obs->byView.erase(it);
}

void removeBusyBeeWithBGView(View& view) {
    for (auto& sub : view.subviews()) {
        if (sub->tag() != kBackgroundPanelTag) continue;
        auto panel = sub;
        // The panel is the host its observation was stored under, so the clean-up must be asked of
        // the panel, not of the outer view.
        removeBusyBee(*panel);
        panel->removeFromSuperview();
        return;
    }
}

void adjustLableSize(View& view) {
    // The host that carries the text turns as a whole (it was turned when the text was shown): turning the
    // text inside it again would add the two turns.
    for (auto& sub : view.subviews())
        if (sub->tag() == kLabelTag) {
            transformAlert(view);
            return;
        }
}

void transformAlert(View& view) {
    // The busy panel lies straight on a window: it takes the interface's quarter turn to read upright.
    InterfaceOrientation o = Application::sharedApplication()->statusBarOrientation();
    // setTransform replaces the earlier turn, so repeated calls do not add up. An unknown
    // orientation keeps the last turn.
    if (o != InterfaceOrientation::Unknown) view.setTransform(ViewController::transformForOrientation(o));
}

}  // namespace browser::BusyBee

namespace browser {

std::shared_ptr<platform::ActivityIndicatorView> ReaderIndicatorView::indicatorViewAtRect(
    const platform::Rect& rect) {
    auto spinner = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    spinner->setFrame(rect);
    spinner->startAnimating();
    return spinner;
}

}  // namespace browser
