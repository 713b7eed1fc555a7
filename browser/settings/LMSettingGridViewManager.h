#pragma once
// The single owner of the "more" menu: the grid of switch and action cells with a band of fixed cells
// (settings, feedback, account login) below, shown from the tool bar's more button; other screens (the QR
// scanner, the ticket tip, video lists) are shown in the same popover.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/popover/PopoverGridViewManager.h"

namespace browser {

class LMSettingGridViewManager : public std::enable_shared_from_this<LMSettingGridViewManager> {
public:
    static constexpr long kSettingTag = 100;
    static constexpr long kFeedbackTag = 101;
    static constexpr long kLoginTag = 102;

    static std::shared_ptr<LMSettingGridViewManager> sharedInstance();
    LMSettingGridViewManager();

    void addGridViewCell(std::shared_ptr<platform::View> cell, unsigned type);
    // Inserts at `index` when it is inside the list, else appends; the cell's tag becomes its type.
    void addGridViewCell(std::shared_ptr<platform::View> cell, unsigned index, unsigned type);
    std::vector<std::shared_ptr<platform::View>> getAllGridViewCell() const { return _manager->cellArray(); }
    void addGridViewCellFixed(std::shared_ptr<platform::View> cell, unsigned type);
    void addGridViewCellFixed(std::shared_ptr<platform::View> cell, unsigned index, unsigned type);

    // Builds a 94 × 75 fixed cell (button, grey label) and appends it; returns the login cell.
    std::shared_ptr<platform::View> loadFixedGridCell(long tag, const std::string& image,
                                                      const std::string& pressedImage,
                                                      const std::string& text);
    // Updates the login cell's images and text, or builds it.
    std::shared_ptr<platform::View> updatedFixedGridCell(long tag, const std::string& image,
                                                         const std::string& pressedImage,
                                                         const std::string& text);

    void popoverFromRect(const platform::Rect& rect, const std::shared_ptr<platform::View>& view);
    void popoverViewController(std::shared_ptr<platform::ViewController> controller,
                               const platform::Rect& rect, const std::shared_ptr<platform::View>& view);
    void popoverViewController(std::shared_ptr<platform::ViewController> controller,
                               const platform::Rect& rect, const std::shared_ptr<platform::View>& view,
                               platform::Size contentSize);
    void dismissPopoverAnimated(bool animated);

    void onTapGridView(long tag);

    const std::shared_ptr<PopoverGridViewManager>& manager() const { return _manager; }
    const std::shared_ptr<platform::View>& loginView() const { return _loginView; }

    // The browser's own feedback page (LMWebHelper::feedbackUrl) as text; empty when it cannot be made.
    static std::string feedbackUrl();

private:
    void initEx();

    std::shared_ptr<PopoverGridViewManager> _manager;
    std::shared_ptr<platform::View> _loginView;
};

}  // namespace browser
