#pragma once
// The folder picker: the root, then every folder of one bookmark type in depth-first pre-order, indented by
// depth, with a check mark on the chosen one. An ignored folder and everything below it are left out (a
// folder cannot move into itself). The popover form sizes its popover; the panel form has its own back
// button and the panel's look.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/leftpanel/ShownTitleScreen.h"
#include "platform/ui/TableViewController.h"

namespace browser {

class BookmarkComposite;
class PVPopoverController;

class BookMarkTreeViewController : public platform::TableViewController, public ShownTitleScreen {
public:
    using Delegate =
        std::function<void(BookMarkTreeViewController&, const std::shared_ptr<BookmarkComposite>&)>;
    // Row 0 is the root's text; the others a folder and its depth.
    struct Row {
        long level = 0;
        std::shared_ptr<BookmarkComposite> folder;
    };

    static std::shared_ptr<BookMarkTreeViewController> initWithSelected(
        std::shared_ptr<BookmarkComposite> selected, std::shared_ptr<BookmarkComposite> ignore, int type,
        bool inPopover = false);
    BookMarkTreeViewController() : platform::TableViewController(platform::TableViewStyle::Plain) {}

    void setDelegate(Delegate d) { _delegate = std::move(d); }
    void setPopover(const std::shared_ptr<PVPopoverController>& p) { _popover = p; }
    const std::string& rootText() const { return _rootText; }
    // Built on load.
    const std::vector<Row>& groupBookMarks() const { return _groupBookMarks; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override {
        return static_cast<long>(_groupBookMarks.size());
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 47.0;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

private:
    void getChildrenFrom(const std::shared_ptr<BookmarkComposite>& folder, long level);

    std::shared_ptr<BookmarkComposite> _selectedBookMark;
    std::shared_ptr<BookmarkComposite> _ignoreBookMark;
    std::vector<Row> _groupBookMarks;
    int _bookMarkType = 0;
    bool _inPopover = false;
    std::string _rootText;
    Delegate _delegate;
    std::weak_ptr<PVPopoverController> _popover;
};

}  // namespace browser
