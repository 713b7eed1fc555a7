#pragma once
// What a navigation bar shows for one level: title or title view, left and right items, the back item
// the next level shows, and whether the back button is hidden.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class BarButtonItem;
class View;

class NavigationItem {
public:
    static std::shared_ptr<NavigationItem> create(const std::string& title = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v);
    // The item the level above shows as its back button (the title, or "Back", when none).
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool h, bool animated = false);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    // Called when something the bar shows changed (set by the bar showing the item).
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

private:
    void changed();
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> backItem_;
    bool hidesBackButton_ = false;
    std::vector<std::shared_ptr<BarButtonItem>> left_;
    std::vector<std::shared_ptr<BarButtonItem>> right_;
    std::function<void()> changed_;
};

}  // namespace platform
