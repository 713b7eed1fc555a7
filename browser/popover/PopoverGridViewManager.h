#pragma once
// The grid menu: collects menu cells and fixed cells and shows them in a popover under an anchor
// (arrow up). It can show any other controller in its popover too. Posts "POPOVER_WILL_SHOW" before each
// presentation and "POPOVER_DID_DISMISS" after the user dismissed it.
#include <memory>
#include <vector>

#include "browser/popover/ContentViewController.h"
#include "browser/popover/PVPopoverController.h"
#include "platform/ui/ViewController.h"

namespace browser {

inline constexpr const char* POPOVER_WILL_SHOW = "POPOVER_WILL_SHOW";
inline constexpr const char* POPOVER_DID_DISMISS = "POPOVER_DID_DISMISS";

class PopoverGridViewManager : public ContentViewControllerDelegate,
                               public GridViewDataSource,
                               public PVPopoverControllerDelegate,
                               public std::enable_shared_from_this<PopoverGridViewManager> {
public:
    static std::shared_ptr<PopoverGridViewManager> create() {
        return std::make_shared<PopoverGridViewManager>();
    }
    ~PopoverGridViewManager() override;

    // The cell's tag becomes its type (1, 2 or 3).
    void addGridViewCell(std::shared_ptr<platform::View> cell, unsigned type);
    // An index at or past the end appends.
    void addGridViewCell(std::shared_ptr<platform::View> cell, unsigned index, unsigned type);
    // Fixed cells are all laid out alike; the type is not used.
    void addGridViewCellFixed(std::shared_ptr<platform::View> cell, unsigned type);
    void addGridViewCellFixed(std::shared_ptr<platform::View> cell, unsigned index, unsigned type);

    void popoverFromRect(const platform::Rect& rect, const std::shared_ptr<platform::View>& view);
    // At 300 × 450.
    void popoverViewController(std::shared_ptr<platform::ViewController> controller,
                               const platform::Rect& rect, const std::shared_ptr<platform::View>& view);
    void popoverViewController(std::shared_ptr<platform::ViewController> controller,
                               const platform::Rect& rect, const std::shared_ptr<platform::View>& view,
                               platform::Size contentSize);
    // Not reported, so no notification.
    void dismissPopoverAnimated(bool animated);

    static PVPopoverContainerViewProperties improvedContainerViewProperties();
    static PVPopoverContainerViewProperties improvedBigContainerViewProperties();

    std::vector<std::shared_ptr<platform::View>> getCellArray() override { return cellArray_; }
    std::vector<std::shared_ptr<platform::View>> getCellFixedArray() override { return cellFixedArray_; }
    const std::vector<std::shared_ptr<platform::View>>& cellArray() const { return cellArray_; }
    void setCellArray(std::vector<std::shared_ptr<platform::View>> cells) { cellArray_ = std::move(cells); }
    const std::vector<std::shared_ptr<platform::View>>& cellFixedArray() const { return cellFixedArray_; }
    void setCellFixedArray(std::vector<std::shared_ptr<platform::View>> cells) {
        cellFixedArray_ = std::move(cells);
    }
    const std::shared_ptr<PVPopoverController>& popoverController() const { return popoverController_; }
    void setPopoverController(std::shared_ptr<PVPopoverController> p) { popoverController_ = std::move(p); }

    bool popoverControllerShouldDismissPopover(PVPopoverController&) override { return true; }
    void popoverControllerDidDismissPopover(PVPopoverController&) override;
    void sizeChanged(platform::Size size) override;

private:
    std::vector<std::shared_ptr<platform::View>> cellArray_, cellFixedArray_;
    std::shared_ptr<PVPopoverController> popoverController_;
};

}  // namespace browser
