#pragma once
// The floating quick-action menu: a menu button with a column of action cells above it. A tap folds or
// unfolds the column (0.3 s), a vertical drag moves the menu, a horizontal flick of more than 120 points
// sends it to the other edge, and a long press opens the choice popover. The cells follow the user's
// selection and take their enabled states from the plug-in host.
#include <memory>
#include <vector>

#include "browser/popover/PVPopoverController.h"
#include "browser/quickmenu/PathMenuItem.h"
#include "browser/quickmenu/PathShortKeySettingsViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace platform {
class GestureRecognizer;
}

namespace browser {

// User-defaults keys: the edge (1 right, 0 left) and the menu button's top in the main view (0: unset).
inline constexpr const char* kPathLocationKey = "KEY_PATH_LOCATION";
inline constexpr const char* kPathPositionYKey = "Path_Position_y";

class PathMenuView : public platform::View,
                     public PVPopoverControllerDelegate,
                     public PathShortKeySettingsDelegate {
public:
    static constexpr double kWidth = 45, kButtonHeight = 43;
    static constexpr double kMinimumTop = 98, kFullScreenMinimumTop = 20, kRebuildMinimumTop = 100;
    static constexpr double kSlideDistance = 120;
    static constexpr double kFoldDuration = 0.3;
    static constexpr unsigned kRightSideMask = 41, kLeftSideMask = 44;
    static constexpr double kPopoverWidth = 270, kPopoverHeight = 435;

    static std::shared_ptr<PathMenuView> create(const platform::Rect& frame);
    ~PathMenuView() override;

    bool isItemHidden() const { return _isItemHidden; }
    // Folds or unfolds at once.
    void setIsItemHidden(bool hidden);
    // Brings a top above the minimum top down to it.
    void changeFrame();
    void changeSelectedShortKeys(PathShortKeySettingsViewController& controller) override;
    void changePathMenuItem();
    void updatePathItemStatus();
    void changeMenuButton();
    void changePathMenuViewFrame();

    void onClickMenuButton();
    void movePathMenu(platform::GestureRecognizer& recognizer);
    void longPressPathMenu(platform::GestureRecognizer& recognizer);
    static PVPopoverContainerViewProperties popoverProperties();
    void popoverControllerDidDismissPopover(PVPopoverController& controller) override;
    bool popoverControllerShouldDismissPopover(PVPopoverController&) override { return true; }

    const std::shared_ptr<platform::Button>& menuButton() const { return _menuButton; }
    const std::vector<std::shared_ptr<PathMenuItem>>& items() const { return _items; }
    // The cell whose entry has the key, or null.
    std::shared_ptr<PathMenuItem> itemForKey(const std::string& key) const;
    const std::shared_ptr<PVPopoverController>& popoverController() const { return popoverController_; }
    bool isAnimate() const { return isAnimate_; }
    // 98 points, or 20 while the top bar is hidden.
    static double minimumTop();
    // The stored top of the menu button, 0 when unset.
    static double storedButtonTop();

    void layoutSubviews() override;

private:
    double columnHeight() const { return static_cast<double>(_items.size()) * PathMenuItem::kSize; }
    void removeItems();
    // Stores the button's top (whole points).
    void storeButtonTop(double top);

    std::shared_ptr<platform::Button> _menuButton;
    std::vector<std::shared_ptr<PathMenuItem>> _items;
    bool _isItemHidden = true;
    bool isAnimate_ = false;
    platform::Point _startPoint;
    std::shared_ptr<PVPopoverController> popoverController_;
};

}  // namespace browser
