/*
 * Shows one button, and a badge where there is text for it, per tab item. Items, buttons and
 * badges sit in three vectors matched by index, and rebuild recreates the views whenever the items
 * are replaced or one of them reports a change. A tap goes through tapped, which marks the item
 * selected and then tells the delegate; setSelectedItem called from code tells nobody.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"

namespace platform {

void TabBar::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::colorWithWhite(0.1));
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
    items_ = std::move(items);
    auto sel = selected_.lock();
    // A selection missing from the new items is dropped before rebuild reads it.
    if (sel && std::find(items_.begin(), items_.end(), sel) == items_.end()) selected_.reset();
    rebuild();
}

// Relies on rebuild having made a button for each item. Null, or an item not in the bar, leaves
// every button unselected.
void TabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item) {
    selected_ = item;
    for (size_t i = 0; i < items_.size(); ++i) buttons_[i]->setSelected(items_[i] == item);
}

std::shared_ptr<Button> TabBar::buttonForItem(const TabBarItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return buttons_[i];
    return nullptr;
}

std::shared_ptr<Label> TabBar::badgeForItem(const TabBarItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return badges_[i];
    return nullptr;
}

void TabBar::rebuild() {
    for (auto& b : buttons_) b->removeFromSuperview();
    for (auto& b : badges_)
        if (b) b->removeFromSuperview();
    buttons_.clear();
    badges_.clear();
    // Weak, because the bar owns the items and buttons that store these callbacks; a strong
    // pointer would keep the bar alive forever.
    std::weak_ptr<View> weak = sharedView();
    auto sel = selected_.lock();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto& item = items_[i];
        item->setChangeHandler([weak] {
            if (auto v = weak.lock()) static_cast<TabBar*>(v.get())->rebuild();
        });
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(item->title(), ControlStateNormal);
        b->titleLabel()->setFont(Font::boldSystemFontOfSize(10));
        b->setTitleColor(Color::lightGrayColor(), ControlStateNormal);
        b->setTitleColor(Color::whiteColor(), ControlStateSelected);
        if (item->image()) b->setImage(item->image(), ControlStateNormal);
        if (item->selectedImage()) b->setImage(item->selectedImage(), ControlStateSelected);
        b->setEnabled(item->isEnabled());
        b->setSelected(item == sel);
        // The captured index stays right because replacing the items also replaces the buttons.
        b->addTarget(
            nullptr,
            [weak, i](Control&, Event*) {
                if (auto v = weak.lock()) static_cast<TabBar*>(v.get())->tapped(i);
            },
            ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
        std::shared_ptr<Label> badge;
        if (!item->badgeValue().empty()) {
            badge = Label::create();
            badge->setText(item->badgeValue());
            badge->setFont(Font::boldSystemFontOfSize(12));
            badge->setTextColor(Color::whiteColor());
            badge->setTextAlignment(TextAlignment::Center);
            badge->setBackgroundColor(Color::redColor());
            badge->layer().setCornerRadius(9);
            badge->setClipsToBounds(true);
            addSubview(badge);
        }
        // Pushed even when null, so badges_ keeps the same indexes as items_.
        badges_.push_back(badge);
    }
    // The new views have no frames yet, so they are placed at once.
    layoutSubviews();
}

void TabBar::layoutSubviews() {
    Rect b = bounds();
    if (items_.empty()) return;
    // Items keep the tablet's width of 76 points each, centred as a group.
    double w = std::min(b.width() / items_.size(), 76.0 + 34);
    // Slots are capped at 110 points. Five items in 768 take 110 each and start at (768 - 550) / 2
    // = 109; in 320 they take 64 each and start at 0.
    double x0 = (b.width() - w * items_.size()) / 2;
    for (size_t i = 0; i < items_.size(); ++i) {
        Rect f(x0 + w * i, 0, w, b.height());
        buttons_[i]->setFrame(f);
        if (auto& badge = badges_[i]) {
            Size fit = badge->sizeThatFits({100, 18});
            // A short text, 7 wide, gets the minimum 18, a circle with corner radius 9; a text 20
            // wide gets 30.
            double bw = std::max(18.0, fit.width + 10);
            badge->setFrame(Rect(f.midX() + 8, 2, bw, 18));
        }
    }
}

void TabBar::tapped(size_t index) {
    if (index >= items_.size() || !items_[index]->isEnabled()) return;
    // The delegate may release the bar or replace its items, so both the bar and the item are held
    // until the call returns.
    auto keep = sharedView();
    auto item = items_[index];
    setSelectedItem(item);
    if (auto d = delegate()) d->tabBarDidSelectItem(*this, *item);
}

}  // namespace platform
