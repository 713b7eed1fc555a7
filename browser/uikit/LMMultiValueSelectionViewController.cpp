#include "browser/uikit/LMMultiValueSelectionViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMMultiValueSelectionViewController> LMMultiValueSelectionViewController::create(
    TableViewStyle style, TableViewCellAccessoryType accessory) {
    auto list = make<LMMultiValueSelectionViewController>(style);
    list->_accessoryType = accessory;
    return list;
}

long LMMultiValueSelectionViewController::tableViewNumberOfRowsInSection(TableView&, long section) {
    return section == 0 ? static_cast<long>(valueList_.size()) : 0;
}

std::shared_ptr<TableViewCell> LMMultiValueSelectionViewController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = TableViewCell::create(TableViewCellStyle::Subtitle, "Cell");
    const std::string value =
        ip.row >= 0 && static_cast<size_t>(ip.row) < valueList_.size() ? valueList_[ip.row] : std::string();
    cell->textLabel()->setText(value);
    cell->setAccessoryType(value == valueSelected_ ? TableViewCellAccessoryType::Checkmark : _accessoryType);
    return cell;
}

void LMMultiValueSelectionViewController::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= valueList_.size()) return;
    valueSelected_ = valueList_[ip.row];
    if (auto d = delegate()) d->LMSelectValueControllerDidSelectString(*this, valueSelected_);
}

}  // namespace browser
