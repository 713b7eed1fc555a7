#pragma once
// The add-bookmark screen shown in a popover from the add-to menu: the visible page's title and address in
// two boxes, the target folder below them, Cancel and Save. Save refuses an empty title with a toast and a
// title the folder already holds with an alert that closes the whole dialog unsaved.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

namespace platform {
class BarButtonItem;
class TableViewCell;
}  // namespace platform

namespace browser {

class BookmarkComposite;
class LMTextBox;
class PVPopoverController;

class BookMarkAddUrlViewControllerForPopover : public platform::TableViewController,
                                               public platform::AlertViewDelegate {
public:
    // The flag is kept for callers; the Cancel button always shows.
    static std::shared_ptr<BookMarkAddUrlViewControllerForPopover> initWithTitle(const std::string& title,
                                                                                 const std::string& url,
                                                                                 bool cancelButton, int type);
    BookMarkAddUrlViewControllerForPopover()
        : platform::TableViewController(platform::TableViewStyle::Plain) {}
    ~BookMarkAddUrlViewControllerForPopover() override;

    const std::shared_ptr<BookmarkComposite>& parentBookMark() const { return _parentBookMark; }
    void setParentBookMark(std::shared_ptr<BookmarkComposite> folder) { _parentBookMark = std::move(folder); }
    void setPopover(const std::shared_ptr<PVPopoverController>& popover) { _popover = popover; }
    std::shared_ptr<PVPopoverController> popover() const { return _popover.lock(); }
    int bookMarkType() const { return _bookMarkType; }
    const std::shared_ptr<LMTextBox>& titleField() const { return _titleField; }
    const std::shared_ptr<LMTextBox>& urlLable() const { return _urlLable; }
    std::shared_ptr<platform::BarButtonItem> saveButton() const;

    void backAction();
    void saveButtonPressed();
    // The folder picker's choice.
    void didSelectParentGroup(const std::shared_ptr<BookmarkComposite>& folder);
    void textFieldDidValueChanged();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Every orientation is allowed; the popover closes, unsaved and without animation, before a rotation.
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    long numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override {
        return section == 0 ? 2 : 1;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath& ip) override {
        return ip.section == 0 ? 55.0 : 49.0;
    }
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, long section) override {
        return section == 1 ? 10.0 : 0.0;
    }
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&,
                                                                    long section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    void alertViewClickedButtonAtIndex(platform::AlertView&, long buttonIndex) override;
    // The same-title alert while shown.
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }

private:
    void closeDialog();
    // Makes the title box the first responder once it is in the window (a box outside it cannot take keys).
    void focusTitleWhenShown();

    std::shared_ptr<LMTextBox> _titleField;
    std::shared_ptr<LMTextBox> _urlLable;
    std::shared_ptr<BookmarkComposite> _parentBookMark;
    bool _isEditState = false;
    int _bookMarkType = 0;
    std::string _webTitle, _webUrl;
    std::weak_ptr<PVPopoverController> _popover;
    bool _isCancelBtnNeed = true;
    bool _saveEnabled = true;
    bool _titleFocusPending = false;  // the title box is to be the first responder once in the window
    std::shared_ptr<platform::AlertView> _alert;
};

}  // namespace browser
