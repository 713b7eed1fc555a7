/*
 * Builds a column of buttons under a title and runs it through one presentation at a time inside a
 * popover. A change to the title, buttons or special indexes goes through rebuild, which recreates
 * the subviews and resizes the sheet. The show methods check their anchor, then call prepare,
 * present the popover and call presented. Button taps and taps outside meet in pressed, which
 * reports the click and goes on to finishDismiss; a dismissal from code enters there directly. The
 * flags visible_ and dismissing_ keep these steps from running twice.
 */
#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {
// Rows are as wide as the sheet less an inset on each side: 272 - 2 * 10 = 252.
constexpr double kWidth = 272;
constexpr double kInset = 10;
constexpr double kButtonHeight = 44;
constexpr double kGap = 8;
}  // namespace

// Turns a tap outside the sheet's popover into the cancel button.
class ActionSheet::Host : public PopoverControllerDelegate {
public:
    // Weak because the sheet owns this object through popoverDelegate_; a strong pointer would
    // make a cycle.
    std::weak_ptr<View> sheet;
    bool popoverControllerShouldDismissPopover(PopoverController&) override {
        auto v = std::static_pointer_cast<ActionSheet>(sheet.lock());
        // Without a cancel button this reports index -1, and the sheet is dismissed all the same.
        if (v) v->pressed(v->cancelIndex_);
        // Refuses the popover's own dismissal, since finishDismiss has already taken it down in
        // the proper order.
        return false;
    }
};

// The order of the pushes fixes the indexes. With "Delete" as destructive, "Copy" and "Move" as
// others and "Cancel", they are 0, 1, 2 and 3, so destructiveIndex_ is 0 and cancelIndex_ is 3. An
// empty title adds no button and leaves its index at -1.
std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title,
                                                 std::weak_ptr<ActionSheetDelegate> delegate,
                                                 const std::string& cancelButtonTitle,
                                                 const std::string& destructiveButtonTitle,
                                                 const std::vector<std::string>& otherButtonTitles) {
    auto s = make<ActionSheet>(Rect(0, 0, kWidth, 100));
    s->title_ = title;
    s->delegate_ = std::move(delegate);
    if (!destructiveButtonTitle.empty()) {
        s->buttonTitles_.push_back(destructiveButtonTitle);
        s->destructiveIndex_ = 0;
    }
    for (const auto& t : otherButtonTitles) s->buttonTitles_.push_back(t);
    if (!cancelButtonTitle.empty()) {
        s->buttonTitles_.push_back(cancelButtonTitle);
        s->cancelIndex_ = s->numberOfButtons() - 1;
    }
    s->setBackgroundColor(Color::colorWithWhite(0.15));
    s->rebuild();
    return s;
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(const std::string& t) {
    title_ = t;
    rebuild();
}

// The new button goes to the end, even behind a cancel button; cancelIndex_ and destructiveIndex_
// keep pointing at the same buttons as before.
long ActionSheet::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    rebuild();
    return numberOfButtons() - 1;
}

std::string ActionSheet::buttonTitleAtIndex(long index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
}

void ActionSheet::setCancelButtonIndex(long i) {
    // An index out of range clears the role instead of being kept, so code that uses cancelIndex_
    // sees either -1 or an existing button.
    cancelIndex_ = i >= 0 && i < numberOfButtons() ? i : -1;
    rebuild();
}

void ActionSheet::setDestructiveButtonIndex(long i) {
    destructiveIndex_ = i >= 0 && i < numberOfButtons() ? i : -1;
    rebuild();
}

long ActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(long index) const {
    return index >= 0 && index < static_cast<long>(buttons_.size()) ? buttons_[index] : nullptr;
}

bool ActionSheet::showsCancelButton() const {
    return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Phone;
}

// Throws away the label and buttons and makes new ones, because colours and tap handlers are fixed
// per index when a button is made. Pointers obtained earlier from buttonAtIndex therefore no
// longer belong to the sheet.
void ActionSheet::rebuild() {
    if (titleLabel_) titleLabel_->removeFromSuperview();
    for (auto& b : buttons_)
        if (b) b->removeFromSuperview();
    buttons_.clear();
    titleLabel_ = Label::create();
    titleLabel_->setText(title_);
    titleLabel_->setFont(Font::systemFontOfSize(13));
    titleLabel_->setTextColor(Color::lightGrayColor());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setBackgroundColor(std::nullopt);
    addSubview(titleLabel_);
    std::weak_ptr<View> weak = sharedView();
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_ && !showsCancelButton()) {
            // The null holds the place of the hidden cancel button, so that positions in buttons_
            // still match those in buttonTitles_. Loops over buttons_ have to skip it.
            buttons_.push_back(nullptr);
            continue;
        }
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(buttonTitles_[i], ControlStateNormal);
        b->titleLabel()->setFont(Font::boldSystemFontOfSize(17));
        b->setTitleColor(Color::whiteColor(), ControlStateNormal);
        b->setBackgroundColor(i == destructiveIndex_ ? Color::rgb255(204, 30, 30)
                              : i == cancelIndex_    ? Color::colorWithWhite(0.3)
                                                     : Color::colorWithWhite(0.85));
        if (i != destructiveIndex_ && i != cancelIndex_)
            b->setTitleColor(Color::blackColor(), ControlStateNormal);
        b->layer().setCornerRadius(6);
        // The sheet owns the button and the button owns this handler, so the sheet is captured
        // weakly to avoid a cycle.
        b->addTarget(
            nullptr,
            [weak, i](Control&, Event*) {
                if (auto v = weak.lock()) static_cast<ActionSheet*>(v.get())->pressed(i);
            },
            ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
    }
    // The origin is kept and only the size follows the new content.
    setFrame(Rect(frame().origin, sizeThatFits({kWidth, 0})));
    layoutSubviews();
}

// Adds up the same rows as layoutSubviews, and the two must stay in step. Each row brings a gap
// after it, and the last gap is swapped for the bottom inset: two visible buttons without a title
// give 10 + 2 * 52 = 114, then 114 - 8 + 10 = 116.
Size ActionSheet::sizeThatFits(Size) const {
    double y = kInset;
    if (!title_.empty() && titleLabel_)
        y += titleLabel_->sizeThatFits({kWidth - 2 * kInset, 1000}).height + kGap;
    for (auto& b : buttons_)
        if (b) y += kButtonHeight + kGap;
    return {kWidth, y - kGap + kInset};
}

void ActionSheet::layoutSubviews() {
    // Before the first rebuild there is nothing to place.
    if (!titleLabel_) return;
    double w = bounds().width() - 2 * kInset;
    double y = kInset;
    if (!title_.empty()) {
        double h = titleLabel_->sizeThatFits({w, 1000}).height;
        titleLabel_->setFrame(Rect(kInset, y, w, h));
        y += h + kGap;
    } else {
        titleLabel_->setFrame(Rect(kInset, y, w, 0));
    }
    for (auto& b : buttons_) {
        if (!b) continue;
        b->setFrame(Rect(kInset, y, w, kButtonHeight));
        y += kButtonHeight + kGap;
    }
}

// Wraps the sheet in a content controller and a new popover for each presentation. The delegate is
// told before the size is measured, so changes it makes to the title or buttons still count.
void ActionSheet::prepare() {
    if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(false);
    auto self = std::static_pointer_cast<ActionSheet>(sharedView());
    if (auto d = delegate()) d->willPresentActionSheet(*this);
    auto content = ViewController::create();
    Size size = sizeThatFits({kWidth, 0});
    setFrame(Rect(0, 0, size.width, size.height));
    content->setView(self);
    content->setContentSizeForViewInPopover(size);
    popover_ = PopoverController::create(content);
    auto host = std::make_shared<Host>();
    host->sheet = self;
    // Keeps the host alive while the sheet is up; finishDismiss releases it.
    popoverDelegate_ = host;
    popover_->setDelegate(host);
}

void ActionSheet::presented() {
    visible_ = true;
    std::weak_ptr<View> weak = sharedView();
    // The animation changes nothing; its completion tells the delegate that the sheet is up. The
    // visible_ test drops that message if the sheet was dismissed in the meantime.
    ViewAnimation::animateWithDuration(0.2, 0, ViewAnimationOptionAllowUserInteraction, {}, [weak](bool) {
        auto v = std::static_pointer_cast<ActionSheet>(weak.lock());
        if (v && v->visible_)
            if (auto d = v->delegate()) d->didPresentActionSheet(*v);
    });
}

void ActionSheet::showFromRect(const Rect& rect, const std::shared_ptr<View>& view, bool animated) {
    // A sheet already up, or an anchor view outside a window, makes the call do nothing, and the
    // delegate hears nothing.
    if (visible_ || !view || !view->window()) return;
    prepare();
    popover_->presentPopoverFromRect(rect, view, PopoverArrowDirectionAny, animated);
    presented();
}

void ActionSheet::showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated) {
    if (visible_ || !item || !item->view() || !item->view()->window()) return;
    prepare();
    popover_->presentPopoverFromBarButtonItem(item, PopoverArrowDirectionAny, animated);
    presented();
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    if (visible_ || !view || !view->window()) return;
    prepare();
    Rect b = view->bounds();
    // A rectangle of no size at the centre serves as the anchor.
    popover_->presentPopoverFromRect(Rect(b.center(), Size{}), view, PopoverArrowDirectionAny, true);
    presented();
}

void ActionSheet::showFromToolbar(const std::shared_ptr<View>& toolbar) {
    if (visible_ || !toolbar || !toolbar->window()) return;
    prepare();
    Rect b = toolbar->bounds();
    // Anchors at the middle of the bar's top edge, (512, 0) for bounds of 1024 by 44 at the
    // origin. The arrow points down, which puts the popover above.
    popover_->presentPopoverFromRect(Rect(b.midX(), b.y(), 0, 0), toolbar, PopoverArrowDirectionDown, true);
    presented();
}

void ActionSheet::pressed(long index) {
    if (!visible_ || dismissing_) return;
    // Holds the sheet through the delegate's call, which may drop the last outside reference. If
    // the delegate dismisses the sheet itself, the call to finishDismiss below finds it no longer
    // visible and returns.
    auto self = sharedView();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    finishDismiss(index, true);
}

// Sends no click message; the delegate hears only the will and did dismiss pair.
void ActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    finishDismiss(buttonIndex, animated);
}

// Takes the sheet down at once in either case; animated only decides whether the did-dismiss
// message waits for the animation's completion.
void ActionSheet::finishDismiss(long index, bool animated) {
    if (!visible_ || dismissing_) return;
    auto self = std::static_pointer_cast<ActionSheet>(sharedView());
    // Set before the delegate is called, so a dismissal started from within that call returns at
    // the check above.
    dismissing_ = true;
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    // Moved to a local so that popover() is already null while the popover is being taken down.
    auto popover = std::move(popover_);
    popoverDelegate_.reset();
    if (popover) popover->dismissPopoverAnimated(false);
    removeFromSuperview();
    // Unhooks the sheet from the content controller, which would otherwise still have it as its
    // view.
    if (popover && popover->contentViewController()) popover->contentViewController()->setView(nullptr);
    // Capturing self strongly keeps the sheet alive until the last message has gone out.
    auto done = [self, index] {
        self->dismissing_ = false;
        if (auto d = self->delegate()) d->actionSheetDidDismissWithButtonIndex(*self, index);
    };
    if (animated)
        ViewAnimation::animateWithDuration(0.2, 0, ViewAnimationOptionAllowUserInteraction, {},
                                           [done](bool) { done(); });
    else
        done();
}

}  // namespace platform
