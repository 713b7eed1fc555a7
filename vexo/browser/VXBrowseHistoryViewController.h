#pragma once
// The visit-history list: one row per entry of the history model's current list (title and address),
// swipe to delete, and a tap hands the address to the delegate. One instance per process, 320 × 280 in a
// popover.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewController.h"
#include "vexo/browser/BrowseHistoryModel.h"

namespace vexo {

class VXBrowseHistoryViewController;

struct VXBrowseHistoryViewControllerDelegate {
    virtual ~VXBrowseHistoryViewControllerDelegate() = default;
    virtual void browseHistoryViewControllerDidSelectedURL(VXBrowseHistoryViewController& controller,
                                                           const std::string& url) = 0;
};

class VXBrowseHistoryViewController : public platform::TableViewController {
public:
    // The one instance, made on first use with the plain table style (reset with the singletons).
    static std::shared_ptr<VXBrowseHistoryViewController> sharedVXBrowseHistoryViewController();
    VXBrowseHistoryViewController() : TableViewController(platform::TableViewStyle::Plain) {}

    void addItemWithName(const std::optional<std::string>& name, const std::optional<std::string>& url);
    void removeItem(const BrowseHistoryModel::ItemPtr& item);
    void removeItemAtIndex(long index);
    void save();
    // Asks the model for the entries whose address holds the text and reloads the table (which keeps
    // showing the current list).
    BrowseHistoryModel::List filterWithString(const std::optional<std::string>& text);

    std::shared_ptr<VXBrowseHistoryViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXBrowseHistoryViewControllerDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    std::shared_ptr<BrowseHistoryModel> browseHistoryModel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& ip) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView& tableView,
                                                      platform::TableViewCellEditingStyle style,
                                                      const platform::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                          const platform::IndexPath& ip) override;

private:
    std::shared_ptr<BrowseHistoryModel> _browseHistoryModel;
    std::weak_ptr<VXBrowseHistoryViewControllerDelegate> _delegate;
};

}  // namespace vexo
