#pragma once
// The navigation bar: a stack of navigation items, showing the top one's title (or title view), its left
// and right items and, unless hidden or replaced by a left item, a back button titled after the item
// below; the back button pops the top item (as the delegate allows).
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarStyle.h"
#include "platform/ui/View.h"

namespace platform {

class Button;
class Image;
class Label;
class NavigationBar;
class NavigationItem;

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(NavigationBar&, NavigationItem&) { return true; }
    virtual void navigationBarDidPushItem(NavigationBar&, NavigationItem&) {}
    virtual bool navigationBarShouldPopItem(NavigationBar&, NavigationItem&) { return true; }
    virtual void navigationBarDidPopItem(NavigationBar&, NavigationItem&) {}
};

class NavigationBar : public View {
public:
    static std::shared_ptr<NavigationBar> create(const Rect& frame = {}) {
        return make<NavigationBar>(frame);
    }
    static constexpr double height = 44;
    void initWithFrame(const Rect& frame) override;

    std::shared_ptr<NavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationBarDelegate> d) { delegate_ = std::move(d); }

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated);
    // The popped item; null when there is nothing to pop or the delegate refused.
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<NavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t);
    void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics);
    std::shared_ptr<Image> backgroundImageForBarMetrics(BarMetrics metrics) const;

    // What the bar shows now (for inspection and taps): the back button, the title label, the title view.
    std::shared_ptr<Button> backButton() const { return backButton_; }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }

    Size sizeThatFits(Size size) const override { return {size.width, height}; }
    void layoutSubviews() override;

private:
    void rebuild();
    void applyAppearance();
    void backTapped();

    std::weak_ptr<NavigationBarDelegate> delegate_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
    std::shared_ptr<Image> background_[2];
    std::vector<std::shared_ptr<View>> shown_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<View>> left_, right_;
};

}  // namespace platform
