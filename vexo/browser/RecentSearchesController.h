#pragma once
// The recent searches, most recent first, kept under "RecentSearchesKey" in the user defaults: a list that
// narrows to the entries beginning with the typed text (ignoring case and diacritics), deletes single
// entries, clears all from an action sheet and hands a picked entry to its delegate.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableViewController.h"

namespace platform {
class BarButtonItem;
}

namespace vexo {

class RecentSearchesController;

struct RecentSearchesDelegate {
    virtual ~RecentSearchesDelegate() = default;
    virtual void recentSearchesControllerDidSelectString(RecentSearchesController& controller,
                                                         const std::string& text) = 0;
};

class RecentSearchesController : public platform::TableViewController, public platform::ActionSheetDelegate {
public:
    static constexpr const char* kRecentSearchesKey = "RecentSearchesKey";
    static std::shared_ptr<RecentSearchesController> create() { return make<RecentSearchesController>(); }

    // Puts the text at the front of the stored list, once (case-sensitive); empty text is ignored.
    void addToRecentSearches(const std::optional<std::string>& text);
    // Shows the entries that begin with the text, ignoring case and diacritics; empty text shows all.
    void filterResultsUsingString(const std::optional<std::string>& text);
    void showClearRecentsAlert();
    void setEditingAction();

    std::shared_ptr<RecentSearchesDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<RecentSearchesDelegate> d) { _delegate = std::move(d); }
    const std::vector<std::string>& recentSearches() const { return _recentSearches; }
    const std::vector<std::string>& displayedRecentSearches() const { return _displayedRecentSearches; }
    const std::shared_ptr<platform::BarButtonItem>& clearAllButtonItem() const { return _clearAllButtonItem; }
    const std::shared_ptr<platform::BarButtonItem>& editingButtonItem() const { return _editingButtonItem; }
    const std::shared_ptr<platform::BarButtonItem>& finishEditButtonItem() const {
        return _finishEditButtonItem;
    }
    std::shared_ptr<platform::ActionSheet> clearSheet() const { return _clearSheet.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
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
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, long buttonIndex) override;

private:
    static std::vector<std::string> storedList();
    void store();
    void showEditingButtons(bool editing, bool animated);
    bool displayingAll() const { return _displayingAll; }

    std::weak_ptr<RecentSearchesDelegate> _delegate;
    std::vector<std::string> _recentSearches;
    std::vector<std::string> _displayedRecentSearches;
    bool _displayingAll = true;  // the shown list is the whole list
    std::shared_ptr<platform::BarButtonItem> _clearAllButtonItem, _editingButtonItem, _finishEditButtonItem;
    std::weak_ptr<platform::ActionSheet> _clearSheet;
};

}  // namespace vexo
