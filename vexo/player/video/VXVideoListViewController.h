#pragma once
// The table screen of the play-list picker. It holds no data: the player screen that shows it serves its
// table's rows and handles a choice. It turns to portrait only.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/TableViewController.h"

namespace vexo {

class VXVideoListViewController : public platform::TableViewController {
public:
    static std::shared_ptr<VXVideoListViewController> create(
        platform::TableViewStyle style = platform::TableViewStyle::Plain) {
        return make<VXVideoListViewController>(style);
    }
    explicit VXVideoListViewController(platform::TableViewStyle style = platform::TableViewStyle::Plain)
        : TableViewController(style) {}

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override {
        return orientation == platform::InterfaceOrientation::Portrait;
    }
    // A choice belongs to the screen that serves the rows; the list itself does nothing with it.
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {}

    std::uint32_t selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(std::uint32_t index) { _selectedIndex = index; }

private:
    std::atomic<std::uint32_t> _selectedIndex{0};
};

}  // namespace vexo
