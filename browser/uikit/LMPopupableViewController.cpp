/*
 * Clears the table after the base class has loaded the view, so what lies behind it can show.
 */
#include "browser/uikit/LMPopupableViewController.h"

namespace browser {

void LMPopupableTableViewController::viewDidLoad() {
    LMPopupable<platform::TableViewController>::viewDidLoad();
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(platform::Color::clearColor());
}

}  // namespace browser
