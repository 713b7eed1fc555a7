#pragma once
// The tab bar: one button per item across its width, with the item's badge; tapping an enabled item
// selects it and tells the delegate.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Button;
class Label;
class TabBar;
class TabBarItem;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar&, TabBarItem&) {}
};

class TabBar : public View {
public:
    static std::shared_ptr<TabBar> create(const Rect& frame = {}) { return make<TabBar>(frame); }
    static constexpr double height = 49;
    void initWithFrame(const Rect& frame) override;

    std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_.lock(); }
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item);

    // The button shown for an item and the badge label (null without a badge), for inspection and taps.
    std::shared_ptr<Button> buttonForItem(const TabBarItem* item) const;
    std::shared_ptr<Label> badgeForItem(const TabBarItem* item) const;

    Size sizeThatFits(Size size) const override { return {size.width, height}; }
    void layoutSubviews() override;

private:
    void rebuild();
    void tapped(size_t index);

    std::weak_ptr<TabBarDelegate> delegate_;
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::weak_ptr<TabBarItem> selected_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<Label>> badges_;
};

}  // namespace platform
