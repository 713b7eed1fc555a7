#pragma once
// A plain controller shown as a popup panel, and a table controller shown as one (its table clear, without
// a background view).
#include "browser/uikit/LMPopupable.h"
#include "platform/ui/TableViewController.h"

namespace browser {

class LMPopupableViewController : public LMPopupable<platform::ViewController> {
public:
    static std::shared_ptr<LMPopupableViewController> create() { return make<LMPopupableViewController>(); }
};

class LMPopupableTableViewController : public LMPopupable<platform::TableViewController> {
public:
    explicit LMPopupableTableViewController(platform::TableViewStyle style = platform::TableViewStyle::Plain)
        : LMPopupable<platform::TableViewController>(style) {}
    void viewDidLoad() override;
};

}  // namespace browser
