#pragma once
// The browser's top bar: items ordered by tag (back, forward, plug-in items, a flexible space, the video
// list, "more"), the address bar between the left and the right run, and, while the address is edited,
// the go button and the suggestion list. It passes the page's navigation state on to its buttons, to the
// address bar and, as a notification, to plug-ins; its add-to menu lists entries plug-ins register.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/addressbar/LMAddressBarDropDownView.h"
#include "browser/popover/WWActionSheet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class LMAddressBar;
class LMToolBar;

inline constexpr const char* LMluginBackAndForwardChangedEnabledNotification =
    "LMluginBackAndForwardChangedEnabledNotification";

// Bits of a page's navigation state, from the least significant.
enum LMWebPageNavigationState : std::uint32_t {
    LMWebPageCanBackward = 1u << 0,
    LMWebPageCanForward = 1u << 1,
    LMWebPageCanRefresh = 1u << 2,
    LMWebPageCanStop = 1u << 3,
};

// The showing-state frames kept while the address is edited, and the suggestion list's first frame.
struct LMToolBarViewFrames {
    platform::Rect addressBarFrame, goButtonFrame, dropDownFrame;
};

// An entry of the add-to menu; its action gets the tool bar.
struct LMFavMenuItem {
    std::string title;
    std::function<void(LMToolBar&)> action;
    std::shared_ptr<platform::Image> image;
    long tag = 0;
};

// A tool-bar item: style 0 an image button, 1 the flexible space, 2 a custom view.
class LMToolBarItem {
public:
    static std::shared_ptr<LMToolBarItem> initWithStyle(int style, std::shared_ptr<platform::Image> image,
                                                        std::function<void()> action);
    static std::shared_ptr<LMToolBarItem> initWithStyle(int style,
                                                        std::shared_ptr<platform::View> customView);
    int style() const { return _style; }
    long tag() const { return _tag; }
    void setTag(long tag) { _tag = tag; }
    float width() const { return _width; }
    void setWidth(float width) { _width = width; }
    platform::Size size() const { return _size; }
    void setSize(platform::Size size) { _size = size; }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    const std::shared_ptr<platform::Image>& image() const { return _image; }
    const std::shared_ptr<platform::Image>& pressedImage() const { return _pressedImage; }
    const std::shared_ptr<platform::Image>& disabledImage() const { return _disabledImage; }
    void setPressedImage(std::shared_ptr<platform::Image> image);
    void setDisabledImage(std::shared_ptr<platform::Image> image);
    const std::shared_ptr<platform::Button>& button() const { return _button; }
    const std::shared_ptr<platform::View>& customView() const { return _customView; }
    // The view the bar shows for the item (none for the space).
    std::shared_ptr<platform::View> view() const;

protected:
    // For items made by a subclass around a custom view.
    void setCustomView(int style, std::shared_ptr<platform::View> customView);

private:
    int _style = 0;
    long _tag = 0;
    float _width = 0;
    platform::Size _size{0, 0};
    bool _enabled = true;
    std::shared_ptr<platform::Image> _image, _pressedImage, _disabledImage;
    std::shared_ptr<platform::Button> _button;
    std::shared_ptr<platform::View> _customView;
};

class LMToolBar : public platform::View,
                  public platform::TextFieldDelegate,
                  public WWActionSheetDelegate,
                  public LMAddressBarDropDownViewDelegate {
public:
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kDropDownHeight = 224;

    static std::shared_ptr<LMToolBar> create(const platform::Rect& frame = {}) {
        return make<LMToolBar>(frame);
    }
    ~LMToolBar() override;
    void initWithFrame(const platform::Rect& frame) override;

    const std::vector<std::shared_ptr<LMToolBarItem>>& items() const { return _items; }
    void setItems(std::vector<std::shared_ptr<LMToolBarItem>> items);
    const std::vector<std::shared_ptr<LMFavMenuItem>>& favMenuItems() const { return _favMenuItems; }
    void setFavMenuItems(std::vector<std::shared_ptr<LMFavMenuItem>> items);
    std::uint32_t toolBarState() const { return _toolBarState; }
    void setToolBarState(std::uint32_t state);

    const std::shared_ptr<LMAddressBar>& addressBar() const { return _addressBar; }
    const std::shared_ptr<platform::Button>& goButton() const { return _goButton; }
    const std::shared_ptr<LMAddressBarDropDownView>& dropDownView() const { return _dropDownView; }
    const std::shared_ptr<WWActionSheet>& actionSheet() const { return _actionSheet; }
    const std::shared_ptr<LMToolBarItem>& backItem() const { return _backItem; }
    const std::shared_ptr<LMToolBarItem>& forwardItem() const { return _forwardItem; }
    const std::shared_ptr<LMToolBarItem>& moreItem() const { return _moreItem; }
    const LMToolBarViewFrames& viewFrames() const { return _viewFrames; }

    // ---- actions ----
    void back();
    void forward();
    void settings(const std::shared_ptr<platform::View>& sender);
    void goTo();
    void onFav(const std::shared_ptr<platform::View>& sender);
    void onCoverButtonTapped();
    // Opens the video download list in the grid popover from the sender's frame.
    void showVideoList(const std::shared_ptr<platform::View>& sender);
    // The video list item (tag 350), when the bar has one.
    std::shared_ptr<LMToolBarItem> downloadItem() const;

    // ---- add-to menu ----
    void wwActionSheetClickedButtonAtIndex(WWActionSheet& sheet, int index) override;
    void wwActionSheetDidDismissed(WWActionSheet& sheet) override;

    // ---- suggestion list ----
    void dropDownViewOpenURL(LMAddressBarDropDownView& view,
                             const std::optional<platform::URL>& url) override;
    void dropDownViewDidSelectText(LMAddressBarDropDownView& view,
                                   const std::optional<std::string>& text) override;

    // ---- the address bar's text field ----
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    bool textFieldShouldEndEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    void layoutSubviews() override;

private:
    std::shared_ptr<LMToolBarItem> makeImageItem(
        long tag, const char* normal, const char* pressed, const char* disabled,
        std::function<void(const std::shared_ptr<platform::View>&)> action);
    // The suggestion list's collapsed frame: under the address bar's drop-down rectangle, in the main view.
    platform::Rect collapsedDropDownFrame() const;
    void setRightRunAlpha(double alpha);

    std::vector<std::shared_ptr<LMToolBarItem>> _items;
    std::vector<std::shared_ptr<LMFavMenuItem>> _favMenuItems;
    LMToolBarViewFrames _viewFrames;
    std::shared_ptr<LMAddressBarDropDownView> _dropDownView;
    std::shared_ptr<platform::ImageView> _backgroundImage;
    std::shared_ptr<platform::Button> _goButton;
    std::shared_ptr<LMAddressBar> _addressBar;
    std::shared_ptr<WWActionSheet> _actionSheet;
    std::uint32_t _toolBarState = 0;
    std::shared_ptr<LMToolBarItem> _backItem, _forwardItem, _spaceItem, _moreItem;
};

}  // namespace browser
