/*
 * Declares the backup history screen and the cell for its rows. The screen fills a cell's labels
 * directly and hands it the source code and the current-version flag, which the cell turns into an
 * icon and a text when it lays itself out. The screen is also the delegate of its alerts and of
 * the service manager, so a restore moves forward through their callbacks, with _indexRecover,
 * _restoring and the two weak alert pointers carrying the state between them. It must be owned by
 * a shared_ptr, because it hands out references to itself through shared_from_this.
 */
#pragma once
// The cloud bookmark backups kept by the service, newest first: each row shows its number, time, source
// and bookmark count; choosing an older one restores it, downloads it again and rebuilds the cloud tree.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/ShownTitleScreen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

// A row with five columns and a separator line. The labels and images exist only after
// initWithStyle, so the accessors return null before that.
class NetFavItemCell : public platform::TableViewCell {
public:
    static std::shared_ptr<NetFavItemCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<NetFavItemCell>(platform::TableViewCellStyle::Default, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;
    // This setter and the next only store a value. Call setNeedsLayout afterwards, as the screen
    // does, to bring the change into view.
    void setSrcID(std::uint32_t src) { _srcID = src; }
    void setIsCurrentVersion(bool current) { _isCurrentVersion = current; }
    // The source icon of a source code.
    static std::string imageNameForSource(std::uint32_t src);

    const std::shared_ptr<platform::Label>& operationLabel() const { return _operationLabel; }
    const std::shared_ptr<platform::ImageView>& srcImage() const { return _srcImage; }
    const std::shared_ptr<platform::Label>& backUpTimeLabel() const { return _backUpTimeLabel; }
    const std::shared_ptr<platform::Label>& favCountLabel() const { return _favCountLabel; }
    const std::shared_ptr<platform::Label>& numberLabel() const { return _numberLabel; }

private:
    std::shared_ptr<platform::Label> _operationLabel;
    std::shared_ptr<platform::ImageView> _bottomImage;
    std::shared_ptr<platform::ImageView> _srcImage;
    bool _isCurrentVersion = false;
    std::shared_ptr<platform::Label> _backUpTimeLabel;
    std::shared_ptr<platform::Label> _favCountLabel;
    std::shared_ptr<platform::Label> _numberLabel;
    std::uint32_t _srcID = 0;
};

class BookmarkHistoryViewController : public platform::TableViewController,
                                      public ShownTitleScreen,
                                      public platform::AlertViewDelegate,
                                      public KestoServicesManagerDelegate {
public:
    // Use this instead of the public constructor: viewDidLoad and viewWillAppear call
    // shared_from_this, which needs a shared owner.
    static std::shared_ptr<BookmarkHistoryViewController> create() {
        return make<BookmarkHistoryViewController>(platform::TableViewStyle::Plain);
    }
    explicit BookmarkHistoryViewController(platform::TableViewStyle style) : TableViewController(style) {}
    ~BookmarkHistoryViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
    void backAction();
    void createHeaderView();
    void showBusyView();
    void clearBusyView();
    bool isBusy() const { return _busy; }
    void netBookmarkRecoverOK();
    void syncBookmarkOK(const platform::Notification& notification);

    // Receives the answers for the history, recover and download actions, and starts the next step
    // of a restore when one succeeds.
    void actionFinishedForAction(int action, const ResultData& result) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    // Equals the height of the view built in createHeaderView, so the two have to change together.
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, long) override {
        return 40;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, long) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

    // The alert the screen shows last.
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }
    const std::shared_ptr<platform::View>& headerView() const { return _headerView; }

private:
    void showAlert(const std::string& title, const std::string& message, bool withDelegate,
                   const std::vector<std::string>& buttons);
    // Takes a localization key, not finished text, and ends the busy state before showing the
    // message.
    void failed(const char* key);

    // Zero-based row of the backup to restore. It is set just before the question is shown, and
    // row 0 is turned away earlier, so the initial 0 is never sent.
    long _indexRecover = 0;
    // Null until viewDidLoad has built it.
    std::shared_ptr<platform::View> _headerView;
    std::shared_ptr<platform::AlertView> _alert;
    // The restore question and the success alert, told apart by identity.
    std::weak_ptr<platform::AlertView> _recoverQuestion, _recoverDone;
    // A restore this screen started is running (the success alert follows only such a restore).
    bool _restoring = false;
    // Follows showBusyView and clearBusyView, and covers loading the history as well as a restore,
    // unlike _restoring.
    bool _busy = false;
    // Tells the destructor whether there is an observer to remove, since a screen whose view was
    // never loaded has none.
    bool _observing = false;
};

}  // namespace browser
