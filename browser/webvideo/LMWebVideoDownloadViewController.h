/*
 * Declares a table screen that is also the delegate of the download manager and of its own alert.
 * Loading the view registers it with the manager, appearing fills the navigation bar, and from
 * then on user actions go out to the manager while list changes return through the manager's
 * callbacks. The only state held here is the bar buttons and the last alert; the edit mode is kept
 * by the table.
 */
#pragma once
// The download list: one row per download item, newest first, read live from the data manager. Rows
// pause, resume and play their item; edit mode deletes single items and "clean" deletes all of them.
#include <memory>

#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

namespace platform {
class BarButtonItem;
}

namespace browser {

class LMWebVideoDownloadViewController : public platform::TableViewController,
                                         public LMVideoDownloadDataManagerDelegate,
                                         public platform::AlertViewDelegate {
public:
    static std::shared_ptr<LMWebVideoDownloadViewController> initWithStyle(
        platform::TableViewStyle style = platform::TableViewStyle::Plain) {
        // The object must be owned by a shared pointer, because loading the view, appearing and
        // the clean button call shared_from_this().
        return make<LMWebVideoDownloadViewController>(style);
    }
    explicit LMWebVideoDownloadViewController(platform::TableViewStyle style)
        : platform::TableViewController(style) {}
    ~LMWebVideoDownloadViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    // Also called by the screen itself when the list runs empty during editing, so it must work
    // without a tap.
    void onEditBtn();
    void onClearBtn();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    platform::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    // Tells the table that the commit method below is implemented, which deleting by row depends
    // on.
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& table,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

    // The three callbacks work as one sequence on the table's update batch. Insertions and
    // deletions need the first and the last around them; plain updates open no batch.
    void LMVideoDownloadDataManagerWillChange(LMVideoDownloadDataManager& manager, int changeType) override;
    void LMVideoDownloadDataManagerDidChangeObject(LMVideoDownloadDataManager& manager,
                                                   const std::shared_ptr<VDData>& item, int row,
                                                   int changeType) override;
    void LMVideoDownloadDataManagerDidChange(LMVideoDownloadDataManager& manager, int changeType) override;

    const std::shared_ptr<platform::BarButtonItem>& clearAllBtn() const { return _clearAllBtn; }
    const std::shared_ptr<platform::BarButtonItem>& doneBtn() const { return _doneBtn; }
    const std::shared_ptr<platform::BarButtonItem>& editBtn() const { return _editBtn; }
    const std::shared_ptr<platform::AlertView>& deleteAllAlert() const { return _deleteAllAlert; }

private:
    void updateRightItem();
    const std::vector<std::shared_ptr<VDData>>& items() const;

    // Null until the view has first appeared. The screen holds all three because edit mode swaps
    // them in and out of the bar.
    std::shared_ptr<platform::BarButtonItem> _clearAllBtn, _doneBtn, _editBtn;
    // Null until "clean" is first tapped with items in the list; afterwards it holds the latest
    // alert, also once that is answered.
    std::shared_ptr<platform::AlertView> _deleteAllAlert;
};

}  // namespace browser
