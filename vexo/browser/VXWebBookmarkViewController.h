#pragma once
// The bookmark list, most opened first. Every table reload reads the store again, so bookmarks added
// elsewhere show at the next appearance. A tap hands the address to the delegate and then counts one
// opening; rows are deleted by swipe or in editing mode, or all at once from an action sheet.
#include <memory>
#include <string>

#include "platform/ui/ActionSheet.h"
#include "vexo/browser/VXWebBookmarkModel.h"
#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class BarButtonItem;
}

namespace vexo {

struct VXWebBookmarkViewControllerDelegate {
    virtual ~VXWebBookmarkViewControllerDelegate() = default;
    virtual void didSelectUrl(const std::string& url) = 0;
};

class VXWebBookmarkViewController : public VXTableViewController, public platform::ActionSheetDelegate {
public:
    static std::shared_ptr<VXWebBookmarkViewController> create(
        platform::TableViewStyle style = platform::TableViewStyle::Plain) {
        return make<VXWebBookmarkViewController>(style);
    }
    explicit VXWebBookmarkViewController(platform::TableViewStyle style = platform::TableViewStyle::Plain)
        : VXTableViewController(style) {}

    // Stored bookmarks; the browsers enable their bookmark buttons by it.
    static long bookmarkCount();

    void setupNaviBarItems();
    void setEditAction();
    void showClearItemsAlert();
    void removeAllItems();
    void cancel();

    std::shared_ptr<VXWebBookmarkViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXWebBookmarkViewControllerDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<VXWebBookmarkModel>& bookmarkModel() const { return _bookmarkModel; }
    // The sheet on show, if any.
    std::shared_ptr<platform::ActionSheet> clearSheet() const { return _clearSheet.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& ip) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& tableView,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                          const platform::IndexPath& ip) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) override;

private:
    void ensureModel();
    std::shared_ptr<VXWebBookmarkModel> _bookmarkModel;
    std::weak_ptr<VXWebBookmarkViewControllerDelegate> _delegate;
    std::weak_ptr<platform::ActionSheet> _clearSheet;
};

// Enables a bar item and the button it shows.
void VXSetBarItemEnabled(const std::shared_ptr<platform::BarButtonItem>& item, bool enabled);

}  // namespace vexo
