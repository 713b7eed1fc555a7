/*
 * Shows a short text over a window or a given view and takes it away again by itself. Both show
 * methods make the view transparent, attach it and call fadeIn, which starts a timer; the timer
 * calls dissmissTimefired, which fades the view out and detaches it when the animation stops.
 * Ownership passes from the timer's closure to the animation's, so the caller need not keep the
 * toast. A notification observer turns the view while it lives, and the destructor removes that
 * observer.
 */
#include "vexo/multiscreen/VXAlertView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "vexo/multiscreen/VXNScreenRotation.h"

namespace vexo {

std::shared_ptr<platform::View> nscreenApplicationWindow() {
    auto app = platform::Application::sharedApplication();
    // A delegate that has no window falls through to the key window as well.
    if (auto delegate = app->delegate())
        if (auto window = delegate->window()) return window;
    return app->keyWindow();
}

std::shared_ptr<VXAlertView> VXAlertView::create(const platform::Rect& frame, const std::string& text) {
    auto view = std::make_shared<VXAlertView>();
    view->initWithFrameAndText(frame, text);
    return view;
}

void VXAlertView::initWithFrameAndText(const platform::Rect& frame, const std::string& text) {
    initWithFrame(frame);
    const platform::Rect screen = platform::Screen::mainScreen()->bounds();
    // The centre is worked out once here and kept, because show sets it again after attaching the
    // view.
    _center = {screen.width() / 2, screen.height() / 2};
    setCenter(_center);
    layer().setCornerRadius(10);
    setBackgroundColor(platform::Color(0, 0, 0, 0.7));
    _textLabel = platform::Label::create(platform::Rect(0, 0, frame.width(), frame.height()));
    _textLabel->setNumberOfLines(0);
    _textLabel->setFont(platform::Font::systemFontOfSize(13));
    _textLabel->setText(text);
    _textLabel->setBackgroundColor(platform::Color::clearColor());
    _textLabel->setTextColor(platform::Color::whiteColor());
    _textLabel->setTextAlignment(platform::TextAlignment::Center);
    addSubview(_textLabel);
    // The observer holds a weak pointer: a strong one would keep the toast alive, and the
    // destructor, which removes the observer, would not run.
    std::weak_ptr<VXAlertView> weak = std::static_pointer_cast<VXAlertView>(sharedView());
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto self = weak.lock())
                self->adjustImageWithInterfaceOrientation(
                    n.userInfo[platform::ApplicationStatusBarOrientationUserInfoKey].intValue());
        },
        this);
}

VXAlertView::~VXAlertView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (auto timer = _timer.lock()) timer->invalidate();
}

void VXAlertView::fadeIn() {
    platform::ViewAnimation::beginAnimations("fadeIn");
    platform::ViewAnimation::setAnimationDuration(1.0);
    // The callers have set alpha to 0, so this change inside the animation block is what makes the
    // toast appear gradually.
    setAlpha(1);
    platform::ViewAnimation::commitAnimations();
    // The scheduled timer holds the toast until it fires; the toast only points at the timer.
    auto self = std::static_pointer_cast<VXAlertView>(sharedView());
    // The 3 seconds run from the start of the fade-in: 1 s of appearing, 2 s fully visible, then 1
    // s of fading out.
    _timer =
        platform::Timer::scheduledTimer(3.0, false, [self](platform::Timer&) { self->dissmissTimefired(); });
}

void VXAlertView::show() {
    setAlpha(0);
    if (auto window = nscreenApplicationWindow()) window->addSubview(sharedView());
    // showatView may have moved the toast, so the centre saved at creation is put back.
    setCenter(_center);
    // The observer reports later changes of orientation, so the present one has to be applied by
    // hand.
    adjustImageWithInterfaceOrientation(
        static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()));
    fadeIn();
}

void VXAlertView::showatView(const std::shared_ptr<platform::View>& view) {
    setAlpha(0);
    if (view) {
        view->addSubview(sharedView());
        view->bringSubviewToFront(this);
        // A view's centre is given in its superview's coordinates, so half the size is enough: a
        // view of 320 by 480 gives (160, 240), wherever that view itself lies.
        setCenter({view->frame().width() / 2, view->frame().height() / 2});
    }
    // This runs for a null view too; the toast is then attached nowhere by this call, but the
    // timer still ends it.
    fadeIn();
}

void VXAlertView::dissmissTimefired() {
    _timer.reset();
    // The completion closure gets its own reference, so the toast outlives the timer's closure
    // until it has left its superview.
    auto self = std::static_pointer_cast<VXAlertView>(sharedView());
    platform::ViewAnimation::beginAnimations("fadeIn");
    platform::ViewAnimation::setAnimationDuration(1.0);
    // Leaves its superview once faded out, so that toasts do not pile up there.
    platform::ViewAnimation::setAnimationDidStopSelector(
        [self](const std::string&, bool, void*) { self->removeFromSuperview(); });
    setAlpha(0);
    platform::ViewAnimation::commitAnimations();
}

void VXAlertView::adjustImageWithInterfaceOrientation(int orientation) {
    nscreenTurnView(*this, orientation);
}

}  // namespace vexo
