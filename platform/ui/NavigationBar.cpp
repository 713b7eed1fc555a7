/*
 * Keeps a stack of items and shows the top one by discarding the bar's item views and building new
 * ones whenever the stack or a shown item changes. Pushes and pops ask the delegate first, change
 * the stack, rebuild, and then notify it; replacing the whole stack asks nobody. A rebuild creates
 * the side views and the title, then layout places the sides from the edges inwards and fits the
 * title between them. Appearance changes take a separate path and leave those views alone.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace platform {

namespace {
constexpr double kEdge = 5;
constexpr double kGap = 8;
}  // namespace

void NavigationBar::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    applyAppearance();
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    items_ = std::move(items);
    rebuild();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    if (!item) return;
    auto d = delegate();
    if (d && !d->navigationBarShouldPushItem(*this, *item)) return;
    items_.push_back(item);
    rebuild();
    if (d) d->navigationBarDidPushItem(*this, *item);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return nullptr;
    auto item = items_.back();
    auto d = delegate();
    if (d && !d->navigationBarShouldPopItem(*this, *item)) return nullptr;
    if (items_.empty() || items_.back() != item) return nullptr;  // the delegate changed the stack
    items_.pop_back();
    rebuild();
    if (d) d->navigationBarDidPopItem(*this, *item);
    return item;
}

void NavigationBar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    applyAppearance();
}
void NavigationBar::setTintColor(std::optional<Color> c) {
    tint_ = std::move(c);
    applyAppearance();
}
void NavigationBar::setTranslucent(bool t) {
    translucent_ = t;
    applyAppearance();
}
void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics) {
    // Masking with 1 keeps the index within the two slots, so even metrics values share slot 0 and
    // odd ones slot 1.
    background_[static_cast<int>(metrics) & 1] = std::move(image);
    applyAppearance();
}
std::shared_ptr<Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    return background_[static_cast<int>(metrics) & 1];
}

void NavigationBar::applyAppearance() {
    setBackgroundColor(barBackgroundColor(barStyle_, tint_, translucent_));
    layer().setContents(background_[0]);
    layer().setContentsGravity(ContentsGravity::Resize);
    setNeedsDisplay();
}

void NavigationBar::backTapped() {
    // The pop calls the delegate, which may drop the last outside reference to the bar; this one
    // keeps it alive until the pop returns.
    auto keep = sharedView();
    popNavigationItemAnimated(true);
}

void NavigationBar::rebuild() {
    // Old views are detached before new ones are added, since a custom title view may be the same
    // object that is added again below.
    for (auto& v : shown_) v->removeFromSuperview();
    shown_.clear();
    left_.clear();
    right_.clear();
    backButton_.reset();
    titleLabel_.reset();
    titleView_.reset();
    auto top = topItem();
    if (top) {
        // The item stores the handler and the bar owns the item, so a strong reference here would
        // form a cycle that keeps both alive.
        std::weak_ptr<View> weak = sharedView();
        auto relayout = [weak] {
            if (auto v = weak.lock()) static_cast<NavigationBar*>(v.get())->rebuild();
        };
        top->setChangeHandler(relayout);
        for (auto& item : top->leftBarButtonItems())
            if (auto v = BarButtonItem::makeBarView(item, height)) {
                item->setChangeHandler(relayout);
                left_.push_back(v);
            }
        auto back = backItem();
        // left_ is tested after the item views are made, so left items that yield no view do not
        // suppress the back button.
        if (left_.empty() && back && !top->hidesBackButton()) {
            std::string title =
                back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
            // A back button item on the item below supplies the title even when its own is empty;
            // the result is then "Back", not that item's title.
            if (title.empty()) title = "Back";
            backButton_ = Button::buttonWithType(ButtonType::Custom);
            backButton_->setTitle(title, ControlStateNormal);
            backButton_->titleLabel()->setFont(Font::boldSystemFontOfSize(12));
            backButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
            backButton_->layer().setCornerRadius(5);
            backButton_->layer().setBorderWidth(1);
            backButton_->layer().setBorderColor(Color{0, 0, 0, 0.4});
            Size fit = backButton_->sizeThatFits({1000, height});
            // The fitted width gains 24 and is then held between 50 and 150: a fit of 20 gives 50,
            // 60 gives 84 and 200 gives 150.
            backButton_->setFrame(Rect(0, 0, std::min(std::max(fit.width + 24, 50.0), 150.0), 30));
            backButton_->addTarget(
                nullptr,
                [weak](Control&, Event*) {
                    if (auto v = weak.lock()) static_cast<NavigationBar*>(v.get())->backTapped();
                },
                ControlEventTouchUpInside);
            left_.push_back(backButton_);
        }
        for (auto& item : top->rightBarButtonItems())
            if (auto v = BarButtonItem::makeBarView(item, height)) {
                item->setChangeHandler(relayout);
                right_.push_back(v);
            }
        if (top->titleView()) {
            titleView_ = top->titleView();
        } else {
            titleLabel_ = Label::create();
            titleLabel_->setText(top->title());
            titleLabel_->setFont(Font::boldSystemFontOfSize(20));
            titleLabel_->setTextColor(Color::whiteColor());
            titleLabel_->setTextAlignment(TextAlignment::Center);
            titleLabel_->setBackgroundColor(std::nullopt);
            titleView_ = titleLabel_;
        }
    }
    for (auto& v : left_) shown_.push_back(v);
    for (auto& v : right_) shown_.push_back(v);
    if (titleView_) shown_.push_back(titleView_);
    for (auto& v : shown_) addSubview(v);
    layoutSubviews();
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    double x = kEdge;
    for (auto& v : left_) {
        Rect f = v->frame();
        v->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
        x += f.width() + kGap;
    }
    double right = b.width() - kEdge;
    for (auto& v : right_) {
        Rect f = v->frame();
        right -= f.width();
        v->setFrame(Rect(right, (b.height() - f.height()) / 2, f.width(), f.height()));
        right -= kGap;
    }
    if (!titleView_) return;
    if (titleLabel_) {
        // Centred on the bar where it fits between the side items, else in the space left.
        Size fit = titleLabel_->sizeThatFits({b.width(), b.height()});
        // On a bar 320 wide, a left view of 60 leaves x at 73 and a right view of 50 leaves right
        // at 257. A title of 100 is centred at 160; one of 200 is cut to 184 and centred at 165,
        // filling the gap.
        double w = std::min(fit.width, std::max(0.0, right - x));
        double cx = std::clamp(b.width() / 2, x + w / 2, right - w / 2);
        titleLabel_->setFrame(Rect(cx - w / 2, (b.height() - fit.height) / 2, w, fit.height));
    } else {
        // A custom view keeps its own height and is narrowed only when the gap is smaller than its
        // width.
        Rect f = titleView_->frame();
        double w = std::min(f.width(), std::max(0.0, right - x));
        double cx = std::clamp(b.width() / 2, x + w / 2, right - w / 2);
        titleView_->setFrame(Rect(cx - w / 2, (b.height() - f.height()) / 2, w, f.height()));
    }
}

}  // namespace platform
