#pragma once
// The hidden version page: three rows with the player core's version, the engine's version text and the
// package's release and build versions. Every post of VXNoti_ShowVersionInfo presents a new page modally
// over the key window's root screen; the observer is registered once per process by initialize().
#include <memory>

#include "vexo/uikit/VXTableViewController.h"

namespace platform {
struct Notification;
}

namespace vexo {

inline constexpr const char* VXNoti_ShowVersionInfo = "VXNoti_ShowVersionInfo";

class VXInnerVersionInfoViewController : public VXTableViewController {
public:
    // A grouped list with the system done item on the left.
    static std::shared_ptr<VXInnerVersionInfoViewController> create();
    VXInnerVersionInfoViewController() : VXTableViewController(platform::TableViewStyle::Grouped) {}

    // Registers the observer of VXNoti_ShowVersionInfo; later calls do nothing.
    static void initialize();
    // Presents a new page in a navigation controller from the key window's root screen.
    static void show(const platform::Notification& notification);
    // Dismisses the page.
    void done();

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 3; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& path) override;
};

}  // namespace vexo
