#pragma once
// The main view's parts: a container answering the size it wants (the top bar container), the top bar
// container with the tab bar over the tool bar, and the content container the pages are shown in.
#include <memory>

#include "platform/ui/View.h"

namespace browser {

class LMTabBar;
class LMToolBar;

class LMContainerView : public platform::View {
public:
    virtual platform::Size preferedSize() const { return {}; }
};

// State bits: 1 the tab bar is shown, 2 the tool bar is shown.
class LMTopBarContainer : public LMContainerView {
public:
    static constexpr int kTabbarShown = 1;
    static constexpr int kToolbarShown = 2;
    static constexpr double kTabbarHeight = 36;
    static constexpr double kToolbarHeight = 44;

    static std::shared_ptr<LMTopBarContainer> create(const platform::Rect& frame) {
        return make<LMTopBarContainer>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    int state() const { return _state; }
    void setState(int state);
    const std::shared_ptr<LMTabBar>& tabbar() const { return _tabbar; }
    void setTabbar(std::shared_ptr<LMTabBar> tabbar) { _tabbar = std::move(tabbar); }
    const std::shared_ptr<LMToolBar>& toolbar() const { return _toolbar; }
    platform::Size preferedSize() const override;
    void layoutSubviews() override;

private:
    int _state = 3;
    std::shared_ptr<LMTabBar> _tabbar;
    std::shared_ptr<LMToolBar> _toolbar;
};

class LMContentContainer : public platform::View {
public:
    static std::shared_ptr<LMContentContainer> create(const platform::Rect& frame) {
        return make<LMContentContainer>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override {
        platform::View::initWithFrame(frame);
        setBackgroundColor(platform::Color::whiteColor());
        setClipsToBounds(true);
    }
    platform::Size preferedSize() const { return {}; }
};

}  // namespace browser
