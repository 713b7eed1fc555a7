/*
 * Shows modal alerts as a stack in one shared window, with only the newest visible. An alert's
 * content is recreated by rebuild and placed by layoutSubviews, which also sets its height. show
 * puts the alert on a backdrop of its own and adds it to the shared list; pressed, cancelAlert and
 * dismissWithClickedButtonIndex all end in finishDismiss, which takes it off again, uncovers the
 * one behind and gives the window up when the list is empty. The delegate is called along the way,
 * so visible_ and dismissing_ guard against dismissing twice.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kWidth = 284;
constexpr double kInset = 12;
constexpr double kButtonHeight = 43;
constexpr double kFieldHeight = 29;
constexpr double kFade = 0.2;

// The window alerts are shown in, above everything, and the alerts on it.
struct AlertState {
    // Created on first use and then kept, hidden while no alert is up.
    std::shared_ptr<Window> window;
    // The window that was key before the first alert. Held weakly, so an alert does not prolong
    // its life.
    std::weak_ptr<Window> previousKey;
    // Oldest first, so the back is the alert in front. These strong references keep an alert alive
    // while it is up, even if its creator lets go of it.
    std::vector<std::shared_ptr<AlertView>> shown;
};
AlertState& alerts() { return *Singletons::get<AlertState>(); }

std::shared_ptr<Window> alertWindow() {
    auto& st = alerts();
    if (!st.window) {
        st.window = Window::create(Screen::mainScreen()->bounds());
        st.window->setWindowLevel(WindowLevelAlert);
        st.window->setBackgroundColor(std::nullopt);
        // The alerts turn with the interface, staying centred.
        NotificationCenter::defaultCenter()->addObserver(
            ApplicationDidChangeStatusBarOrientationNotification, nullptr,
            [](const Notification&) {
                auto o = Application::sharedApplication()->statusBarOrientation();
                for (auto& alert : alerts().shown) alert->orientationChanged(o);
            },
            st.window.get());
        // An application that ends with alerts open cancels them, newest first.
        NotificationCenter::defaultCenter()->addObserver(
            ApplicationWillTerminateNotification, nullptr,
            [](const Notification&) {
                // The list is read afresh on each pass because cancelling removes the alert and
                // calls its delegate, which may change the list too.
                while (!alerts().shown.empty()) {
                    auto alert = alerts().shown.back();
                    alert->cancelAlert(false);
                    // An alert whose dismissal is already under way leaves the list all the same.
                    std::erase(alerts().shown, alert);
                }
            },
            st.window.get());
    }
    // Only the first of several alerts gets here. For a second one the window is already showing,
    // and recording the key window again could store the alert window itself as the one to return
    // to.
    if (st.window->isHidden()) {
        st.previousKey = Application::sharedApplication()->keyWindow();
        st.window->makeKeyAndVisible();
    }
    return st.window;
}

// Does nothing while another alert is still listed, so it has to be called after the dismissed
// alert has been erased. Key status goes back only to a window that still exists and is not
// hidden.
void releaseAlertWindow() {
    auto& st = alerts();
    if (!st.shown.empty() || !st.window) return;
    st.window->setHidden(true);
    if (auto previous = st.previousKey.lock(); previous && !previous->isHidden()) previous->makeKeyWindow();
}

}  // namespace

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles) {
    auto a = make<AlertView>(Rect(0, 0, kWidth, 120));
    a->title_ = title;
    a->message_ = message;
    a->delegate_ = std::move(delegate);
    // The cancel button goes in first: with "No" as cancel and "Yes" and "Later" as others, the
    // indexes are 0, 1 and 2. Without a cancel title the others start at 0.
    if (!cancelButtonTitle.empty()) a->cancelIndex_ = a->addButtonWithTitle(cancelButtonTitle);
    for (const auto& t : otherButtonTitles) a->addButtonWithTitle(t);
    a->rebuild();
    return a;
}

void AlertView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::rgb255(18, 32, 74, 0.92));
    layer().setCornerRadius(10);
    layer().setBorderWidth(2);
    layer().setBorderColor(Color{1, 1, 1, 0.9});
}

void AlertView::setTitle(const std::string& t) {
    title_ = t;
    rebuild();
}

void AlertView::setMessage(const std::string& m) {
    message_ = m;
    rebuild();
}

long AlertView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    // While create is still adding buttons there is no title label yet, so the content is built
    // once, at the end, and not for each button.
    if (titleLabel_) rebuild();
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
}

void AlertView::setCancelButtonIndex(long i) {
    // An index out of range becomes -1, meaning no cancel button.
    cancelIndex_ = i >= 0 && i < numberOfButtons() ? i : -1;
    rebuild();
}

long AlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    rebuild();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(long index) const {
    return index >= 0 && index < static_cast<long>(fields_.size()) ? fields_[index] : nullptr;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(long index) const {
    return index >= 0 && index < static_cast<long>(buttons_.size()) ? buttons_[index] : nullptr;
}

// Returns a copy, oldest first, so a caller can dismiss alerts while going through it.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return alerts().shown; }

// Runs again for each change to the title, message, buttons or style. Labels and buttons are made
// anew, so buttons fetched earlier are no longer the alert's.
void AlertView::rebuild() {
    // Only the alert's own parts are rebuilt; subviews the caller added stay.
    if (titleLabel_) titleLabel_->removeFromSuperview();
    if (messageLabel_) messageLabel_->removeFromSuperview();
    for (auto& b : buttons_) b->removeFromSuperview();
    // Text fields are carried over instead of remade, so that what the user has typed survives.
    // Going from the login style to one with a single field keeps the first field and drops the
    // second.
    std::vector<std::shared_ptr<TextField>> oldFields = fields_;
    for (auto& f : fields_) f->removeFromSuperview();
    buttons_.clear();
    fields_.clear();

    titleLabel_ = Label::create();
    titleLabel_->setText(title_);
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setBackgroundColor(std::nullopt);
    addSubview(titleLabel_);
    messageLabel_ = Label::create();
    messageLabel_->setText(message_);
    messageLabel_->setFont(Font::systemFontOfSize(15));
    messageLabel_->setTextColor(Color::whiteColor());
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setBackgroundColor(std::nullopt);
    addSubview(messageLabel_);

    int fieldCount = style_ == AlertViewStyle::Default                 ? 0
                     : style_ == AlertViewStyle::LoginAndPasswordInput ? 2
                                                                       : 1;
    std::weak_ptr<View> weak = sharedView();
    for (int i = 0; i < fieldCount; ++i) {
        auto f = i < static_cast<int>(oldFields.size()) ? oldFields[i] : TextField::create();
        f->setBackgroundColor(Color::whiteColor());
        // The second field exists only in the login style, where it takes the password.
        f->setSecureTextEntry(style_ == AlertViewStyle::SecureTextInput || i == 1);
        // A field that was carried over already has this handler; adding it again would run the
        // check twice per edit.
        if (i >= static_cast<int>(oldFields.size()))
            f->addTarget(
                this,
                [weak](Control&, Event*) {
                    if (auto v = weak.lock()) static_cast<AlertView*>(v.get())->updateFirstOtherButton();
                },
                ControlEventEditingChanged);
        addSubview(f);
        fields_.push_back(f);
    }
    for (long i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(buttonTitles_[i], ControlStateNormal);
        b->titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystemFontOfSize(17)
                                                   : Font::systemFontOfSize(17));
        b->setTitleColor(Color::whiteColor(), ControlStateNormal);
        b->setTitleColor(Color::grayColor(), ControlStateDisabled);
        b->layer().setCornerRadius(6);
        b->layer().setBorderWidth(1);
        b->layer().setBorderColor(Color{0, 0, 0, 0.6});
        b->setBackgroundColor(i == cancelIndex_ ? Color{1, 1, 1, 0.15} : Color{1, 1, 1, 0.3});
        // The handler is stored in a button the alert owns, so it refers to the alert weakly. It
        // also fixes the index, which is why the buttons are remade when the list changes.
        b->addTarget(
            nullptr,
            [weak, i](Control&, Event*) {
                if (auto v = weak.lock()) static_cast<AlertView*>(v.get())->pressed(i);
            },
            ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
    }
    // The new buttons know nothing of the earlier enabled state, so it is worked out again.
    updateFirstOtherButton();
    layoutSubviews();
}

// Asks the delegate whether the first button other than cancel may be used, after each edit and
// each rebuild. The default style, which has no fields, and an alert without a delegate leave it
// enabled.
void AlertView::updateFirstOtherButton() {
    long first = firstOtherButtonIndex();
    if (first < 0 || first >= static_cast<long>(buttons_.size())) return;
    auto d = delegate();
    buttons_[first]->setEnabled(style_ == AlertViewStyle::Default || !d ||
                                d->alertViewShouldEnableFirstOtherButton(*this));
}

// Works down the alert with y as the running top edge, each part adding its own gap, and ends with
// y as the full height. With a 20 point title, no message and one button: 16 + 28 + 6 + 51 + 8 =
// 109.
void AlertView::layoutSubviews() {
    if (!titleLabel_) return;
    double w = kWidth - 2 * kInset;
    double y = 16;
    Size t = titleLabel_->sizeThatFits({w, 1000});
    // An empty title or message gets no height and no gap, so the parts below move up.
    titleLabel_->setFrame(Rect(kInset, y, w, title_.empty() ? 0 : t.height));
    y += title_.empty() ? 0 : t.height + 8;
    Size m = messageLabel_->sizeThatFits({w, 1000});
    messageLabel_->setFrame(Rect(kInset, y, w, message_.empty() ? 0 : m.height));
    y += message_.empty() ? 0 : m.height + 8;
    for (auto& f : fields_) {
        f->setFrame(Rect(kInset, y, w, kFieldHeight));
        y += kFieldHeight + 6;
    }
    // Space asked for through extraRowsHeight lies between the text fields and the buttons.
    if (double extra = extraRowsHeight(); extra > 0) {
        placeExtraRows(kInset, y, w);
        y += extra;
    }
    y += 6;
    // Two buttons share a row, cancel on the left; otherwise they stack with cancel last.
    if (buttons_.size() == 2) {
        // The width is 284 - 24 = 260, so each half is (260 - 8) / 2 = 126; the right button
        // starts at 12 + 126 + 8 = 146 and ends at 272, one inset from the edge.
        double half = (w - 8) / 2;
        long left = cancelIndex_ >= 0 ? cancelIndex_ : 0;
        // With indexes 0 and 1 the other button is 1 - left: a cancel button at 1 goes left and
        // button 0 goes right.
        long right = 1 - left;
        buttons_[left]->setFrame(Rect(kInset, y, half, kButtonHeight));
        buttons_[right]->setFrame(Rect(kInset + half + 8, y, half, kButtonHeight));
        y += kButtonHeight + 8;
    } else {
        for (long i = 0; i < numberOfButtons(); ++i) {
            if (i == cancelIndex_) continue;
            buttons_[i]->setFrame(Rect(kInset, y, w, kButtonHeight));
            y += kButtonHeight + 8;
        }
        if (cancelIndex_ >= 0) {
            buttons_[cancelIndex_]->setFrame(Rect(kInset, y, w, kButtonHeight));
            y += kButtonHeight + 8;
        }
    }
    y += 8;
    Rect b = bounds();
    if (b.height() != y) {
        // The centre is put back after the resize, so the alert grows or shrinks evenly around its
        // middle.
        Point c = center();
        setBounds(Rect(b.origin, Size{kWidth, y}));
        setCenter(c);
    }
}

void AlertView::show() {
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(sharedView());
    // Called before anything is measured or put in the window, so changes the delegate makes to
    // the content are laid out below.
    if (auto d = delegate()) d->willPresentAlertView(*this);
    auto window = alertWindow();
    // The window holds the backdrop and the backdrop the alert; the alert only points back at it.
    auto backdrop = View::create();
    backdrop_ = backdrop;
    ViewController::placeRootView(*backdrop, Application::sharedApplication()->statusBarOrientation());
    backdrop->setBackgroundColor(Color{0, 0, 0, 0.4});
    // Settles the height before the alert is centred on the backdrop.
    layoutSubviews();
    setCenter(backdrop->bounds().center());
    backdrop->addSubview(self);
    window->addSubview(backdrop);
    // Only the newest alert is shown; the others wait behind it.
    for (auto& other : alerts().shown)
        if (auto behind = other->backdrop_.lock()) behind->setHidden(true);
    // Added after the loop above, which would otherwise hide this alert's own backdrop as well.
    alerts().shown.push_back(self);
    visible_ = true;
    if (!fields_.empty()) fields_[0]->becomeFirstResponder();
    std::weak_ptr<View> weak = self;
    // Nothing is animated here; the completion reports the alert as presented, unless it has been
    // dismissed by then.
    ViewAnimation::animateWithDuration(kFade, 0, ViewAnimationOptionAllowUserInteraction, {}, [weak](bool) {
        auto v = std::static_pointer_cast<AlertView>(weak.lock());
        if (v && v->visible_)
            if (auto d = v->delegate()) d->didPresentAlertView(*v);
    });
}

// Turns the backdrop and centres the alert on its new bounds. Alerts waiting behind are turned
// too, so they are in place when uncovered.
void AlertView::orientationChanged(InterfaceOrientation o) {
    auto backdrop = backdrop_.lock();
    if (!backdrop) return;
    ViewController::placeRootView(*backdrop, o);
    setCenter(backdrop->bounds().center());
}

void AlertView::pressed(long index) {
    if (!visible_ || dismissing_) return;
    // Keeps the alert alive through the delegate's call. Should the delegate dismiss it there,
    // finishDismiss returns at its first check and no message is sent twice.
    auto self = sharedView();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    finishDismiss(index, true);
}

void AlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    finishDismiss(buttonIndex, animated);
}

// Like pressed, but the delegate hears alertViewCancel instead of a click, followed by the usual
// dismissal messages with the cancel index.
void AlertView::cancelAlert(bool animated) {
    if (!visible_ || dismissing_) return;
    auto self = sharedView();
    if (auto d = delegate()) d->alertViewCancel(*this);
    finishDismiss(cancelIndex_, animated);
}

// True means that there was an alert in front in a visible window and it was asked to cancel;
// false leaves the caller free to act otherwise.
bool AlertView::cancelFrontmostAlert() {
    auto& shown = alerts().shown;
    if (shown.empty()) return false;
    auto front = shown.back();
    auto window = front->window();
    if (!window || window->isHidden()) return false;
    front->cancelAlert(true);
    return true;
}

// Shared end of each dismissal. The alert leaves the screen at once, and animated only decides
// whether the did-dismiss message waits for the animation's completion.
void AlertView::finishDismiss(long index, bool animated) {
    if (!visible_ || dismissing_) return;
    // The steps below remove the alert from its superview and from the list, either of which may
    // hold the last reference.
    auto self = std::static_pointer_cast<AlertView>(sharedView());
    // Set ahead of the delegate's call, so that dismissing again from inside it has no effect.
    dismissing_ = true;
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    // Editing is ended while the fields are still in the window.
    for (auto& f : fields_)
        if (f->isFirstResponder()) f->resignFirstResponder();
    if (auto backdrop = backdrop_.lock()) backdrop->removeFromSuperview();
    removeFromSuperview();
    backdrop_.reset();
    visible_ = false;
    auto& shown = alerts().shown;
    std::erase(shown, self);
    // With A shown and then B, dismissing B uncovers A here; dismissing A finds the list empty,
    // and releaseAlertWindow hides the window.
    if (!shown.empty())
        if (auto behind = shown.back()->backdrop_.lock()) behind->setHidden(false);
    releaseAlertWindow();
    // Holds the alert until the did-dismiss message is out, which with an animation comes after
    // this method has returned.
    auto done = [self, index] {
        self->dismissing_ = false;
        if (auto d = self->delegate()) d->alertViewDidDismissWithButtonIndex(*self, index);
    };
    if (animated)
        ViewAnimation::animateWithDuration(kFade, 0, ViewAnimationOptionAllowUserInteraction, {},
                                           [done](bool) { done(); });
    else
        done();
}

}  // namespace platform
