/*
 * Fills the rows of a fixed account menu and passes the chosen row number to the select delegate,
 * so the order of the cases is part of the contract with that delegate.
 */
#include "vexo/browser/VXVipSelectViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

std::shared_ptr<platform::TableViewCell> VXVipSelectViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& ip) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
    // Indentation and tag are set on reused cells too, since a cell may come back from another
    // row.
    cell->setIndentationLevel(6);
    cell->setTag(ip.row);
    switch (ip.row) {
        case 0:
            cell->imageView()->setImage(VXImage::vipSelectCloudstorage());
            cell->textLabel()->setText("云寄存");
            break;
        case 1:
            cell->imageView()->setImage(VXImage::vipSelectMemberinfo());
            cell->textLabel()->setText("帐号信息");
            break;
        case 2:
            cell->imageView()->setImage(VXImage::vipSelectLogout());
            cell->textLabel()->setText("退出帐号");
            break;
        default:
            break;
    }
    return cell;
}

void VXVipSelectViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& ip) {
    tableView.deselectRowAtIndexPath(ip, true);
    // The delegate is held weakly; selectDelegate returns an owning pointer that keeps it alive
    // during the call, or null, and then the tap only deselects the row.
    if (auto d = selectDelegate()) d->vipSelect(ip.row);
}

}  // namespace vexo
