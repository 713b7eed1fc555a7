#pragma once
// A vertical list of buttons with optional icons in a popover anchored to a view. Choosing an entry reports
// its index, then the popover fades out and the dismissal is reported; a touch outside reports only the
// dismissal. While shown, the sheet keeps itself alive.
#include <memory>
#include <string>
#include <vector>

#include "browser/popover/PVPopoverController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

namespace browser {

class WWActionSheet;
class WWActionSheetViewController;

struct WWActionSheetCellItem {
    std::string title;
    int index = 0;  // the position in the sheet
    std::shared_ptr<platform::Image> icon_normal;
    std::shared_ptr<platform::Image> icon_highlighted;
};

// One entry's button: 270 × 50, black title (blue "6ab7f6" while pressed), the icon on the left.
class WWActionSheetCell : public platform::Button {
public:
    static constexpr double kWidth = 270, kHeight = 50;
    static std::shared_ptr<WWActionSheetCell> cellWithItem(std::shared_ptr<WWActionSheetCellItem> item);
    const std::shared_ptr<WWActionSheetCellItem>& bindingItem() const { return _item; }

private:
    std::shared_ptr<WWActionSheetCellItem> _item;
};

class WWActionSheetViewControllerDelegate {
public:
    virtual ~WWActionSheetViewControllerDelegate() = default;
    virtual void wwActionSheetViewControllerClickedCellItem(
        WWActionSheetViewController& controller, const std::shared_ptr<WWActionSheetCellItem>& item) = 0;
};

// The cells one under another with dashed separators between them: 270 × (51 n − 1).
class WWActionSheetViewController : public platform::ViewController {
public:
    static std::shared_ptr<WWActionSheetViewController> create(
        std::vector<std::shared_ptr<WWActionSheetCellItem>> items);
    std::shared_ptr<WWActionSheetViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WWActionSheetViewControllerDelegate> d) { delegate_ = std::move(d); }
    // The view's size (loading it).
    platform::Size contentSize();
    static std::shared_ptr<platform::ImageView> separatorLineAt(platform::Point p, double width);
    void onCellClicked(WWActionSheetCell& cell);
    const std::vector<std::shared_ptr<WWActionSheetCell>>& cells() const { return cells_; }

    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<WWActionSheetCellItem>> _items;
    std::vector<std::shared_ptr<WWActionSheetCell>> cells_;
    std::weak_ptr<WWActionSheetViewControllerDelegate> delegate_;
};

class WWActionSheetDelegate {
public:
    virtual ~WWActionSheetDelegate() = default;
    virtual void wwActionSheetClickedButtonAtIndex(WWActionSheet& sheet, int index) = 0;
    virtual void wwActionSheetDidDismissed(WWActionSheet& sheet) = 0;
};

class WWActionSheet : public WWActionSheetViewControllerDelegate,
                      public PVPopoverControllerDelegate,
                      public std::enable_shared_from_this<WWActionSheet> {
public:
    static std::shared_ptr<WWActionSheet> create() { return std::make_shared<WWActionSheet>(); }
    ~WWActionSheet() override;

    // The new entry's index; −1 (and nothing added) for an empty title.
    int addButtonWithTitle(const std::string& title, std::shared_ptr<platform::Image> normalIcon,
                           std::shared_ptr<platform::Image> highlightedIcon);
    int addButtonWithTitle(const std::string& title, std::shared_ptr<platform::Image> icon = nullptr);
    std::string buttonTitleAtIndex(int index) const;
    size_t numberOfButtons() const { return _arrayButtons.size(); }
    void doClean() { _arrayButtons.clear(); }

    // `rect` in the view's coordinates; nothing while shown or without entries.
    void showFromRect(const platform::Rect& rect, const platform::View& view, bool animated);
    void showFromView(const platform::View& view, bool animated);
    // Lets go of the popover.
    void cleanUp();
    bool isShown() const { return _popover != nullptr; }
    const std::shared_ptr<PVPopoverController>& popover() const { return _popover; }

    std::shared_ptr<WWActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WWActionSheetDelegate> d) { delegate_ = std::move(d); }

    static PVPopoverContainerViewProperties popoverProperties();

    void wwActionSheetViewControllerClickedCellItem(
        WWActionSheetViewController&, const std::shared_ptr<WWActionSheetCellItem>& item) override;
    bool popoverControllerShouldDismissPopover(PVPopoverController&) override { return true; }
    void popoverControllerDidDismissPopover(PVPopoverController&) override;

private:
    std::vector<std::shared_ptr<WWActionSheetCellItem>> _arrayButtons;
    std::shared_ptr<PVPopoverController> _popover;
    std::weak_ptr<WWActionSheetDelegate> delegate_;
    std::shared_ptr<WWActionSheet> self_;
};

}  // namespace browser
