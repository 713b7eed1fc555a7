/*
 * Keeps the list of tab names apart from the buttons that show them, and reports taps through a
 * weakly held delegate. The add, insert and update methods edit only the names; setTabBarItemArray
 * turns names into buttons and lays them out.
 */
#pragma once
// The movie page's strip of channel tabs: 100-point buttons centred when they fit, else scrolled by the
// "<<" and ">>" arrows 120 points at a time, never past the edges.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class TabBarView;

class TabBarViewDelegate {
public:
    virtual ~TabBarViewDelegate() = default;
    // Called synchronously from itemButtonPressed once the new tab is selected; name is the
    // button's title. A tap on the tab already selected brings no call.
    virtual void tabBarViewDidSelectName(TabBarView& bar, const std::string& name) = 0;
};

class TabBarView : public platform::View {
public:
    // Tab i has the tag kFirstTag + i, and itemButtonPressed subtracts it again to get the index.
    static constexpr int kFirstTag = 1000;
    static constexpr double kShift = 120;

    static std::shared_ptr<TabBarView> create(const platform::Rect& frame = {}) {
        return make<TabBarView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setTabBarItemArray(const std::vector<std::string>& names);
    // Only stores the title; it takes effect at the next setTabBarItemArray.
    void setSelTitle(const std::string& title) { _selTitle = title; }
    int curTabbarItemIndex() const { return _curTabbarItemIndex; }
    void addTabBarItemButtonWith(const std::string& name) { _tabBarItemArray.push_back(name); }
    void insertTabBarItemButtonWith(const std::string& name, std::size_t index);
    void updateTabBarItemButtonWith(const std::string& name, std::size_t index);
    void itemButtonPressed(platform::Button& button);
    void shiftLeft();
    void shiftRight();

    void setDelegate(std::weak_ptr<TabBarViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::vector<std::string>& tabBarItemArray() const { return _tabBarItemArray; }
    const std::string& selTitle() const { return _selTitle; }
    const std::shared_ptr<platform::View>& contentView() const { return _contentView; }
    const std::shared_ptr<platform::Button>& leftArrow() const { return _leftArrow; }
    const std::shared_ptr<platform::Button>& rightArrow() const { return _rightArrow; }
    // Null when no tab button was made for the index; a hidden button left from a longer list is
    // still returned.
    std::shared_ptr<platform::Button> button(int index) const;
    const std::shared_ptr<platform::ImageView>& selectionView() const { return _selectionView; }

private:
    double contentWidth() const;

    std::shared_ptr<platform::ImageView> _background;
    // Fixed to the bar's bounds, it cuts off what a wider _contentView overhangs; scrolling moves
    // the frame of _contentView.
    std::shared_ptr<platform::View> _clipView;
    std::shared_ptr<platform::View> _contentView;
    std::shared_ptr<platform::ImageView> _selectionView;
    std::shared_ptr<platform::Button> _leftArrow, _rightArrow;
    std::shared_ptr<platform::Button> _selectedButton;
    std::vector<std::string> _tabBarItemArray;
    std::string _selTitle;
    int _curTabbarItemIndex = 0;
    std::weak_ptr<TabBarViewDelegate> _delegate;
};

}  // namespace browser
