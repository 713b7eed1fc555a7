/*
 * Holds the description of a bar item and turns it into a view on request. The create overloads
 * fill in an item, and a bar passes it to makeBarView, which returns the custom view or builds a
 * button from the current values. Setters for visible properties do not touch a button already
 * made; they call the change handler so that the bar can ask again. Taps travel back from the
 * button through a weak reference to sendAction.
 */
#include "platform/ui/BarButtonItem.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::create(const std::string& title, BarButtonItemStyle style,
                                                     Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = title;
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                     Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(BarButtonSystemItem systemItem, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->systemItem_ = systemItem;
    // The English word is passed through Bundle::systemText, so title_ holds the text to show
    // while systemItem_ keeps the identity that isSpace tests.
    item->title_ = Bundle::systemText(systemItemTitle(systemItem));
    item->style_ =
        systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(std::shared_ptr<View> customView) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(customView);
    return item;
}

std::string BarButtonItem::systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Add:
            return "+";
        case BarButtonSystemItem::Undo:
            return "Undo";
        case BarButtonSystemItem::Redo:
            return "Redo";
        case BarButtonSystemItem::Compose:
            return "Compose";
        case BarButtonSystemItem::Reply:
            return "Reply";
        case BarButtonSystemItem::Action:
            return "Action";
        case BarButtonSystemItem::Organize:
            return "Organize";
        case BarButtonSystemItem::Bookmarks:
            return "Bookmarks";
        case BarButtonSystemItem::Search:
            return "Search";
        case BarButtonSystemItem::Refresh:
            return "Refresh";
        case BarButtonSystemItem::Stop:
            return "Stop";
        case BarButtonSystemItem::Camera:
            return "Camera";
        case BarButtonSystemItem::Trash:
            return "Trash";
        case BarButtonSystemItem::Play:
            return "Play";
        case BarButtonSystemItem::Pause:
            return "Pause";
        case BarButtonSystemItem::Rewind:
            return "Rewind";
        case BarButtonSystemItem::FastForward:
            return "Forward";
        case BarButtonSystemItem::PageCurl:
            return "Curl";
        // Spaces have no text, and makeBarView returns null for them before looking at the title.
        case BarButtonSystemItem::FlexibleSpace:
        case BarButtonSystemItem::FixedSpace:
            return "";
    }
    return "";
}

void BarButtonItem::changed() {
    // The handler is empty until one is set, and calling an empty std::function throws.
    if (changed_) changed_();
}

void BarButtonItem::setTitle(const std::string& t) {
    title_ = t;
    changed();
}
void BarButtonItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
}
void BarButtonItem::setStyle(BarButtonItemStyle s) {
    style_ = s;
    changed();
}
void BarButtonItem::setWidth(double w) {
    width_ = w;
    changed();
}
void BarButtonItem::setCustomView(std::shared_ptr<View> v) {
    customView_ = std::move(v);
    changed();
}
void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    changed();
}
void BarButtonItem::setTintColor(std::optional<Color> c) {
    tint_ = std::move(c);
    changed();
}

// The item keeps just a weak reference to the view, so the caller must hold the returned button
// for it to stay alive and for view() to find it.
std::shared_ptr<View> BarButtonItem::makeBarView(const std::shared_ptr<BarButtonItem>& item,
                                                 double barHeight) {
    if (!item || item->isSpace()) return nullptr;
    if (item->customView_) {
        item->setView(item->customView_);
        return item->customView_;
    }
    auto button = Button::buttonWithType(ButtonType::Custom);
    if (item->image_) button->setImage(item->image_, ControlStateNormal);
    // An item with neither title nor image still goes through here with an empty title. The tint
    // colours the title alone, with white as the default.
    if (!item->title_.empty() || !item->image_) {
        button->setTitle(item->title_, ControlStateNormal);
        bool bold = item->style_ == BarButtonItemStyle::Done;
        button->titleLabel()->setFont(bold ? Font::boldSystemFontOfSize(12) : Font::systemFontOfSize(12));
        button->setTitleColor(item->tint_.value_or(Color::whiteColor()), ControlStateNormal);
        button->setTitleColor(Color::grayColor(), ControlStateDisabled);
    }
    if (item->style_ != BarButtonItemStyle::Plain) {
        button->layer().setCornerRadius(5);
        button->layer().setBorderWidth(1);
        button->layer().setBorderColor(Color{0, 0, 0, 0.4});
        if (item->style_ == BarButtonItemStyle::Done) button->setBackgroundColor(Color::rgba(0.2, 0.4, 0.85));
    }
    Size fit = button->sizeThatFits({1000, barHeight});
    // An explicit width is used as it is. Otherwise the content gets 20 extra, with a minimum of
    // 30: a fit of 42 gives 62, a fit of 5 gives 30.
    double width = item->width_ > 0 ? item->width_ : std::max(fit.width + 20, 30.0);
    // Leaves 14 of the bar free, within 20 to 30: a bar of 44 gives 30, and one of 32 gives 18,
    // raised to 20 below.
    double height = std::min(barHeight - 14, 30.0);
    button->setFrame(Rect(0, 0, width, std::max(height, 20.0)));
    button->setEnabled(item->enabled_);
    // The weak capture keeps the button from extending the item's life; a tap after the item is
    // gone does nothing. The action is looked up at tap time, which is why setAction needs no
    // change notice.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(
        nullptr,
        [weak](Control&, Event*) {
            if (auto i = weak.lock()) i->sendAction();
        },
        ControlEventTouchUpInside);
    item->setView(button);
    return button;
}

void BarButtonItem::sendAction() {
    // Checked on the item itself, so disabling it stops the action even from a button made while
    // it was enabled.
    if (!enabled_ || !action_) return;
    // The action may release the last outside reference to the item or call setAction. These two
    // copies keep the item and the running function alive until the call returns. shared_from_this
    // requires the item to be owned by a shared_ptr.
    auto self = shared_from_this();
    auto action = action_;
    action(*this);
}

}  // namespace platform
