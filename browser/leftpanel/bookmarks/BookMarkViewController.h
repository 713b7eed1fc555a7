#pragma once
// The bookmark lists of the panel: the children of one folder by position. A tap opens a bookmark or
// descends into a folder; edit mode adds folders, deletes, reorders and opens the edit screens. The cloud
// root also shows a help row while empty and the backup-history row last.
#include <memory>
#include <string>
#include <vector>

#include "browser/leftpanel/ShownTitleScreen.h"
#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/LeftPanelTableHeaderView.h"
#include "platform/ui/TableViewController.h"

namespace platform {
class BarButtonItem;
struct Notification;
}  // namespace platform

namespace browser {

class BookmarkComponent;
class BookmarkComposite;
class LMButton;

class BookMarkViewController : public platform::TableViewController, public ShownTitleScreen {
public:
    ~BookMarkViewController() override;

    // The help address: "%@?vt=2&v=ipad%d" with the version's digits as an integer, times 10 when ≤ 99.
    static std::string helpUrl(const std::string& helpPage, const std::string& bundleVersion);

    bool refreshDataSource();
    void setEditableInView();
    void doEdit();
    void addGroupBookMark();
    void backAction();
    void bookMarkDataChanged();
    // Signing in or out: a cloud list's stack returns to its root.
    void logonStatusChanged();

    const std::vector<std::shared_ptr<BookmarkComponent>>& contentList() const { return _contentList; }
    const std::shared_ptr<BookmarkComposite>& parentBookMark() const { return _parentBookMark; }
    int bookMarkType() const { return _bookMarkType; }
    long currentLevel() const { return _currentLevel; }
    // The cloud list's own root (the manager's cloud root, by identity).
    bool isCloudRoot() const;

    void viewDidLoad() override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 47.0;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    bool tableViewCanMoveRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return true;
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::TableView&,
                                                      platform::TableViewCellEditingStyle,
                                                      const platform::IndexPath&) override;
    void tableViewMoveRowAtIndexPath(platform::TableView&, const platform::IndexPath& from,
                                     const platform::IndexPath& to) override;

protected:
    void setUp(std::shared_ptr<BookmarkComposite> folder, long level, int type);

private:
    std::shared_ptr<BookMarkViewController> listFor(std::shared_ptr<BookmarkComposite> folder,
                                                    long level) const;

    std::vector<std::shared_ptr<BookmarkComponent>> _contentList;
    std::shared_ptr<BookmarkComposite> _parentBookMark;
    long _currentLevel = 0;
    int _bookMarkType = 0;
    std::shared_ptr<platform::BarButtonItem> _addGroupButton, _editButton, _backButton;
    std::shared_ptr<LMButton> _buttonEdit;
};

class LocalBookmarkViewController : public BookMarkViewController {
public:
    static std::shared_ptr<LocalBookmarkViewController> initWithBookMark(
        std::shared_ptr<BookmarkComposite> folder, long level = 0);
};

// The cloud list; its root pulls to sync the account's cloud bookmarks.
class NetBookmarkViewController : public BookMarkViewController,
                                  public KestoServicesManagerDelegate,
                                  public LeftPanelTableHeaderDelegate {
public:
    static std::shared_ptr<NetBookmarkViewController> initWithBookMark(
        std::shared_ptr<BookmarkComposite> folder, long level = 0);
    void viewDidLoad() override;
    const std::shared_ptr<LeftPanelTableHeaderView>& refreshHeaderView() const { return _refreshHeaderView; }
    bool reloading() const { return _reloading; }

    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    // Signed out (the notification's object is NO): edit mode ends.
    void loginStatusChanged(const platform::Notification& notification);
    void actionFinishedForAction(int action, const ResultData& result) override;
    void tableHeaderDidTriggerRefresh(LeftPanelTableHeaderView&) override;
    bool tableHeaderDataSourceIsLoading(LeftPanelTableHeaderView&) override { return _reloading; }
    std::optional<platform::Date> tableHeaderDataSourceLastUpdated(LeftPanelTableHeaderView&) override;
    void scrollViewWillBeginDragging(platform::ScrollView&) override;
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool) override;

private:
    // Ends the syncing state with the result text.
    void finishSync(const std::string& key);

    std::shared_ptr<LeftPanelTableHeaderView> _refreshHeaderView;
    bool _reloading = false;
};

}  // namespace browser
