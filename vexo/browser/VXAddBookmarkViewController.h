#pragma once
// The add-bookmark form: a grouped table with the page's title in an editable field and its address below.
// Saving adds through a fresh bookmark model, so duplicates are tested against what is stored at that
// moment, and tells the delegate yes or no; the form does not close itself.
#include <memory>
#include <optional>
#include <string>

#include "vexo/uikit/VXTableViewCell.h"
#include "vexo/uikit/VXTableViewController.h"

namespace platform {
class Label;
class TextField;
}  // namespace platform

namespace vexo {

// A row with a caption label and a text field beside it.
class VXLabelTextFieldCell : public VXTableViewCell {
public:
    static std::shared_ptr<VXLabelTextFieldCell> create(const std::string& reuseIdentifier);
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    const std::shared_ptr<platform::Label>& label() const { return _label; }
    const std::shared_ptr<platform::TextField>& textField() const { return _textField; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> _label;
    std::shared_ptr<platform::TextField> _textField;
};

struct VXAddBookmarkViewControllerDelegate {
    virtual ~VXAddBookmarkViewControllerDelegate() = default;
    virtual void addBookmarkViewControllerSaveSuccess(bool success) = 0;
    virtual void addBookmarkViewControllerDidCancel() = 0;
};

class VXAddBookmarkViewController : public VXTableViewController {
public:
    static std::shared_ptr<VXAddBookmarkViewController> create() {
        return make<VXAddBookmarkViewController>();
    }
    static std::shared_ptr<VXAddBookmarkViewController> createWithName(const std::optional<std::string>& name,
                                                                       const std::optional<std::string>& url);
    VXAddBookmarkViewController() : VXTableViewController(platform::TableViewStyle::Grouped) {}

    void setName(const std::optional<std::string>& name, const std::optional<std::string>& url);
    const std::optional<std::string>& name() const { return _name; }
    const std::optional<std::string>& url() const { return _url; }
    std::shared_ptr<VXAddBookmarkViewControllerDelegate> addDelegate() const { return _addDelegate.lock(); }
    void setAddDelegate(std::weak_ptr<VXAddBookmarkViewControllerDelegate> d) { _addDelegate = std::move(d); }

    void saveBookmark();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return 2; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& ip) override;

private:
    std::optional<std::string> _name, _url;
    std::weak_ptr<VXAddBookmarkViewControllerDelegate> _addDelegate;
};

}  // namespace vexo
