#pragma once
// The tool bar under the tab strip: back, forward and refresh-or-stop buttons following the navigation
// state, the address bar, and the items plug-ins put in (at the left of the bar's right end).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
}  // namespace platform

namespace browser {

class LMAddressBar;

// An entry of the favourites menu.
struct LMFavMenuItem {
    std::string title;
    std::function<void()> action;
};

// A tool-bar item: style 0 an image button, style 2 a custom view.
class LMToolBarItem {
public:
    static std::shared_ptr<LMToolBarItem> initWithStyle(int style, std::shared_ptr<platform::Image> image,
                                                        std::function<void()> action);
    static std::shared_ptr<LMToolBarItem> initWithStyle(int style, std::shared_ptr<platform::View> customView);
    int style() const { return _style; }
    long tag() const { return _tag; }
    void setTag(long tag) { _tag = tag; }
    void setPressedImage(std::shared_ptr<platform::Image> image);
    void setDisabledImage(std::shared_ptr<platform::Image> image);
    // The view the bar shows for the item.
    const std::shared_ptr<platform::View>& view() const { return _view; }

private:
    int _style = 0;
    long _tag = 0;
    std::shared_ptr<platform::View> _view;
};

class LMToolBar : public platform::View {
public:
    static constexpr double kButtonWidth = 44;

    static std::shared_ptr<LMToolBar> create(const platform::Rect& frame) { return make<LMToolBar>(frame); }
    void initWithFrame(const platform::Rect& frame) override;

    const std::vector<std::shared_ptr<LMToolBarItem>>& items() const { return _items; }
    void setItems(std::vector<std::shared_ptr<LMToolBarItem>> items);
    std::uint32_t toolBarState() const { return _toolBarState; }
    // Bit 0 back, bit 1 forward, bit 2 refresh, bit 3 stop.
    void setToolBarState(std::uint32_t state);
    const std::vector<std::shared_ptr<LMFavMenuItem>>& favMenuItems() const { return _favMenuItems; }
    void setFavMenuItems(std::vector<std::shared_ptr<LMFavMenuItem>> items) { _favMenuItems = std::move(items); }

    const std::shared_ptr<LMAddressBar>& addressBar() const { return _addressBar; }
    const std::shared_ptr<platform::Button>& backButton() const { return _back; }
    const std::shared_ptr<platform::Button>& forwardButton() const { return _forward; }
    const std::shared_ptr<platform::Button>& refreshButton() const { return _refresh; }
    // The refresh button shows the stop image while the page loads.
    bool showsStop() const { return _showsStop; }

    void layoutSubviews() override;

private:
    void refreshOrStop();

    std::vector<std::shared_ptr<LMToolBarItem>> _items;
    std::vector<std::shared_ptr<LMFavMenuItem>> _favMenuItems;
    std::uint32_t _toolBarState = 0;
    bool _showsStop = false;
    std::shared_ptr<platform::Button> _back, _forward, _refresh;
    std::shared_ptr<LMAddressBar> _addressBar;
};

}  // namespace browser
