/*
 * Shows one shared progress panel over a view or window: a spinner or a result picture, with an
 * optional message, on a dark rounded box. The show methods attach the panel through place and
 * start the spinner; showResult swaps the spinner for a picture and schedules hide, whose end
 * callback hides the panel and may detach it. Layout positions the subviews, and drawing wraps the
 * box around their frames, so layout has to come before drawing. The class lock guards only the
 * finding and making of the panel, not its use.
 */
#include "vexo/uikit/RDProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vexo {

namespace {

// With all four margins flexible, a subview keeps its size and its relative place when the panel
// is resized.
constexpr unsigned kFlexibleMargins = platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                      platform::FlexibleTopMargin | platform::FlexibleBottomMargin;
constexpr double kBoxMargin = 8;
constexpr double kCornerRadius = 10;
// The alpha at which a fade-out ends; hideAnimationDidStop then hides the view itself.
constexpr double kHiddenAlpha = 0.02;
constexpr double kMessageInset = 20;

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

// The one panel; dropped with the process-wide objects.
std::weak_ptr<RDProgressHUD>& instance() {
    static std::weak_ptr<RDProgressHUD> panel;
    static std::once_flag hook;
    std::call_once(hook, [] { platform::Singletons::addResetHook([] { panel.reset(); }); });
    return panel;
}

}  // namespace

// Takes no lock itself: callers must hold classLock, so that two threads cannot both find no panel
// and each make one.
std::shared_ptr<RDProgressHUD> RDProgressHUD::makePanel() {
    auto panel = make<RDProgressHUD>(platform::Screen::mainScreen()->bounds());
    // This reference is weak and does not keep the panel alive; the shared pointer is handed to
    // Singletons as well.
    instance() = panel;
    platform::Singletons::set<RDProgressHUD>(panel);
    return panel;
}

std::shared_ptr<RDProgressHUD> RDProgressHUD::sharedRDProgressHUD() {
    std::lock_guard<std::mutex> guard(classLock());
    if (auto panel = instance().lock()) return panel;
    return makePanel();
}

// Returns null while a panel exists, so callers have to check the result; sharedRDProgressHUD is
// the call that hands out the existing one.
std::shared_ptr<RDProgressHUD> RDProgressHUD::create() {
    std::lock_guard<std::mutex> guard(classLock());
    if (instance().lock()) return nullptr;
    return makePanel();
}

RDProgressHUD::~RDProgressHUD() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void RDProgressHUD::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // A change of size has to repaint the box, as stretching the old drawing would distort its
    // corners.
    setContentMode(platform::ContentMode::Redraw);
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setUserInteractionEnabled(true);

    _rdActivityView =
        platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::WhiteLarge);
    _rdActivityView->setHidesWhenStopped(true);
    _rdActivityView->setAutoresizingMask(kFlexibleMargins);

    _rdMessage = platform::Label::create();
    _rdMessage->setFont(platform::Font::boldSystemFontOfSize(16));
    _rdMessage->setTextColor(platform::Color::whiteColor());
    _rdMessage->setTextAlignment(platform::TextAlignment::Center);
    _rdMessage->setNumberOfLines(2);
    _rdMessage->setBackgroundColor(platform::Color::clearColor());
    _rdMessage->setAutoresizingMask(kFlexibleMargins);

    _rdCompleteImage = platform::ImageView::create(platform::Rect(0, 0, 37, 37));
    _rdCompleteImage->setContentMode(platform::ContentMode::ScaleAspectFit);
    _rdCompleteImage->setBackgroundColor(platform::Color::clearColor());
    _rdCompleteImage->setAutoresizingMask(kFlexibleMargins);

    addSubview(_rdActivityView);
    addSubview(_rdMessage);
    addSubview(_rdCompleteImage);
}

void RDProgressHUD::place(const std::shared_ptr<platform::View>& view) {
    // The old superview may hold the last owning reference, so this one keeps the panel alive
    // until the new superview has taken it.
    auto self = sharedView();
    removeFromSuperview();
    setHidden(false);
    // A null view leaves the panel detached and unhidden, and the callers still set its alpha and
    // start the spinner.
    if (!view) return;
    // Over a whole window it stands upright in the interface's orientation, as the window's screens do.
    if (std::dynamic_pointer_cast<platform::Window>(view))
        platform::ViewController::placeRootView(*this, platform::Application::sharedApplication()->statusBarOrientation());
    else
        setFrame(view->bounds());
    view->addSubview(self);
    view->bringSubviewToFront(this);
}

void RDProgressHUD::showInView(const std::shared_ptr<platform::View>& view) {
    place(view);
    _rdCompleteImage->setHidden(true);
    _rdActivityView->startAnimating();
    // Set outside the animation block, so that the fade starts from 0; the value set inside the
    // block is its end.
    setAlpha(0);
    platform::ViewAnimation::beginAnimations("RDProgressHUD show");
    platform::ViewAnimation::setAnimationDuration(kFadeDuration);
    setAlpha(1.0);
    setTransform(transform());
    platform::ViewAnimation::commitAnimations();
}

void RDProgressHUD::showMsg(const std::string& message, const std::shared_ptr<platform::View>& view) {
    setText(message);
    place(view);
    // No fade here: a panel left faint by an earlier hide becomes fully opaque at once.
    setAlpha(1.0);
    _rdCompleteImage->setHidden(true);
    _rdActivityView->startAnimating();
}

void RDProgressHUD::showMsg(const std::string& message, const std::shared_ptr<platform::View>& view,
                            bool success) {
    // The plain form places the panel and starts the spinner, which showResult then stops at once
    // in favour of the picture.
    showMsg(message, view);
    showResult(success);
}

void RDProgressHUD::doneWithSuccess(bool success) {
    // The panel moves to the key window even if it was showing in another view.
    showInView(platform::Application::sharedApplication()->keyWindow());
    showResult(success);
}

void RDProgressHUD::showMsg(const std::string& message, bool success) {
    setText(message);
    doneWithSuccess(success);
}

// The empty message also clears an earlier one, and the next layout hides the label and centres
// the picture.
void RDProgressHUD::done() { showMsg(std::string(), true); }

void RDProgressHUD::showResult(bool success) {
    auto image = bundleImage(success ? "done-good.png" : "done-fail.png");
    _rdActivityView->stopAnimating();
    _rdCompleteImage->setImage(image);
    _rdCompleteImage->setHidden(false);
    // The delayed task holds a weak pointer, so it does not prolong the panel's life and does
    // nothing once the panel is gone.
    std::weak_ptr<View> weak = sharedView();
    // The view layer shows an animation's end state at once, so a fade that began at once would leave the
    // result at its faded alpha from the start: it stays whole for at least the fade's time first.
    platform::RunLoop::current().postAfter(std::max(_doneVisibleDuration, kFadeDuration), [weak] {
        if (auto self = weak.lock()) static_cast<RDProgressHUD&>(*self).hide();
    });
}

void RDProgressHUD::hide() {
    platform::ViewAnimation::beginAnimations("RDProgressHUD hide");
    platform::ViewAnimation::setAnimationDuration(kFadeDuration);
    platform::ViewAnimation::setAnimationDelegate(std::static_pointer_cast<void>(sharedView()));
    std::weak_ptr<View> weak = sharedView();
    // The callback is registered before the commit, so hiding and detaching wait for the end of
    // the fade.
    platform::ViewAnimation::setAnimationDidStopSelector([weak](const std::string&, bool, void*) {
        if (auto self = weak.lock()) static_cast<RDProgressHUD&>(*self).hideAnimationDidStop();
    });
    setAlpha(kHiddenAlpha);
    platform::ViewAnimation::commitAnimations();
}

void RDProgressHUD::hideAnimationDidStop() {
    setHidden(true);
    // The panel may be released by this call if the superview was its last owner, so it stays the
    // last step.
    if (_removeFromSuperviewWhenHidden) removeFromSuperview();
}

void RDProgressHUD::hideWithImmediately(bool immediately) {
    // The immediate path starts no animation, so hideAnimationDidStop is not run from here.
    if (immediately)
        setAlpha(kHiddenAlpha);
    else
        hide();
}

const std::string& RDProgressHUD::text() const { return _rdMessage->text(); }

void RDProgressHUD::setText(const std::string& text) {
    _rdMessage->setText(text);
    // A new text changes the label's frame and with it the box drawn around it, so both layout and
    // drawing are needed.
    setNeedsLayout();
    setNeedsDisplay();
}

double RDProgressHUD::fontSize() const { return _rdMessage->font().pointSize(); }

void RDProgressHUD::setFontSize(double size) {
    // The size changes but the bold system face stays, as in initWithFrame.
    _rdMessage->setFont(platform::Font::boldSystemFontOfSize(size));
    setNeedsLayout();
    setNeedsDisplay();
}

std::shared_ptr<platform::Image> RDProgressHUD::bundleImage(const std::string& name) {
    const std::string folder = platform::Bundle::mainBundle()->resourcePath() + "/" + kImageFolder;
    return platform::Image::imageWithContentsOfFile(folder + "/" + name);
}

void RDProgressHUD::setTransformWithOrientation(int orientation) {
    // The interface's own quarter turn, so a panel straight on a window reads upright, back in portrait
    // too; other values leave the transform as it is.
    if (orientation < 1 || orientation > 4) return;
    setTransform(
        platform::ViewController::transformForOrientation(static_cast<platform::InterfaceOrientation>(orientation)));
}

void RDProgressHUD::orientationWillChange(const platform::Notification& notification) {
    const platform::Value& orientation =
        notification.userInfo[platform::ApplicationStatusBarOrientationUserInfoKey];
    setTransformWithOrientation(orientation.intValue());
}

void RDProgressHUD::layoutSubviews() {
    platform::Point center{bounds().width() / 2, bounds().height() / 2};
    // A panel over a whole window keeps the interface's turn it was placed with.
    if (++_layoutPasses > 1 && !std::dynamic_pointer_cast<platform::Window>(superview()))
        setTransform(platform::AffineTransform::identity());
    if (_rdMessage->text().empty()) {
        _rdMessage->setHidden(true);
    } else {
        // Fitted afresh within the panel's width, not within the width an earlier message left.
        _rdMessage->setFrame(platform::Rect(_rdMessage->frame().origin,
                                            {std::max(0.0, bounds().width() - 2 * kMessageInset), 0}));
        _rdMessage->sizeToFit();
        _rdMessage->setHidden(false);
        // The message goes below the panel's centre and the spinner above it, 10 points apart.
        // With the centre at y = 240, a label 20 high is centred at 255 and covers 245 to 265,
        // while a spinner 37 high is centred at 216.5 and covers 198 to 235.
        _rdMessage->setCenter({center.x, center.y + (_rdMessage->frame().height() + 10) / 2});
        center.y -= (_rdActivityView->frame().height() + 10) / 2;
    }
    _rdActivityView->setCenter(center);
    // The picture shares the spinner's centre, so swapping one for the other does not shift the
    // panel's content.
    _rdCompleteImage->setCenter(center);
}

platform::Rect RDProgressHUD::boxRect() const {
    // The spinner's frame counts even when a result picture has replaced it, so the box keeps its
    // size through the swap.
    platform::Rect box = _rdActivityView->frame();
    // A hidden label still has the frame of an earlier message, which would stretch the box if it
    // were included.
    if (!_rdMessage->isHidden()) box = box.unionWith(_rdMessage->frame());
    // Negative insets enlarge the rect: a lone 37 × 37 spinner gives a box of 53 × 53.
    return box.insetBy(-kBoxMargin, -kBoxMargin);
}

void RDProgressHUD::drawRect(const platform::Rect& rect) {
    View::drawRect(rect);
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    context->saveGState();
    const platform::Rect box = boxRect();
    const double minX = box.x(), minY = box.y(), maxX = box.x() + box.width(), maxY = box.y() + box.height();
    const double r = kCornerRadius;
    context->beginPath();
    // The outline starts one radius below the top left corner and runs along the top, right,
    // bottom and left. Each arc ends one radius past its corner, where the next straight side
    // begins.
    context->moveTo(minX, minY + r);
    context->addArcToPoint(minX, minY, minX + r, minY, r);
    context->addLineTo(maxX - r, minY);
    context->addArcToPoint(maxX, minY, maxX, minY + r, r);
    context->addLineTo(maxX, maxY - r);
    context->addArcToPoint(maxX, maxY, maxX - r, maxY, r);
    context->addLineTo(minX + r, maxY);
    context->addArcToPoint(minX, maxY, minX, maxY - r, r);
    context->closePath();
    context->setFillColor(platform::Color(0, 0, 0, 0.85));
    context->fillPath();
    context->restoreGState();
}

}  // namespace vexo
