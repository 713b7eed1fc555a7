/*
 * Lays the catalog out as a table whose cells hold three RSSItemImageView tiles each, and works
 * out the popover's height from the number of rows. Call setChannelTitle and setCatalog before the
 * view loads: viewDidLoad computes the height once, and neither setter reloads the table or
 * updates the height. The tiles handle their own touches, so no row selection is dealt with here.
 */
#include "browser/reader/views/RSSMySubscriptionViewController.h"

#include <cmath>

#include "browser/reader/views/RSSItemImageView.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/TableViewCell.h"

namespace browser {
namespace {
// Three tiles of 95 fill the table's width of 285, and 100 matches the row height given in the
// header.
constexpr double kTileWidth = 95, kTileHeight = 100;
constexpr long kFirstTileTag = 1000;
}  // namespace

void RSSMySubscriptionViewController::setCatalog(const std::vector<std::shared_ptr<ChannelData>>& catalog) {
    _catalog.clear();
    // Null entries are dropped here, which lets the other methods use the entries unchecked.
    for (const auto& channel : catalog)
        if (channel && !(_channelTitle && channel->key == *_channelTitle)) _catalog.push_back(channel);
}

void RSSMySubscriptionViewController::setChannelTitle(const std::optional<std::string>& key) {
    if (!key) return;
    _channelTitle = key;
    for (auto it = _catalog.begin(); it != _catalog.end(); ++it)
        if ((*it)->key == *key) {
            // erase invalidates the iterator, so the loop has to stop here; a channel taken out
            // comes back only through another setCatalog.
            _catalog.erase(it);
            break;
        }
}

void RSSMySubscriptionViewController::viewDidLoad() {
    setTitle(platform::Bundle::mainBundle()->localizedStringForKey("KLChannelList_Category_Fav", ""));
    _tableView = platform::TableView::create({0, 0, 285, 500}, platform::TableViewStyle::Plain);
    auto self = std::static_pointer_cast<RSSMySubscriptionViewController>(shared_from_this());
    _tableView->setDelegate(self);
    _tableView->setDataSource(self);
    _tableView->setBackgroundColor(platform::Color::whiteColor());
    _tableView->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    view()->addSubview(_tableView);
    // rows() rounds up: 4 channels give (4 + 2) / 3 = 2 rows and a height of 200, while an empty
    // list gives 0 rows and the minimum of 100.
    _popControllerHeight = std::max(100.0, 100.0 * static_cast<double>(rows()));
}

bool RSSMySubscriptionViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return orientation == platform::InterfaceOrientation::Portrait;
}

long RSSMySubscriptionViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return rows();
}

std::shared_ptr<platform::TableViewCell> RSSMySubscriptionViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        for (long j = 0; j < 3; ++j) {
            auto tile =
                RSSItemImageView::create({kTileWidth * static_cast<double>(j), 0, kTileWidth, kTileHeight});
            // The tag carries the column, so the tiles can be found again when the cell is reused.
            tile->setTag(kFirstTileTag + j);
            cell->contentView()->addSubview(tile);
        }
    }
    for (long j = 0; j < 3; ++j) {
        auto tile =
            std::dynamic_pointer_cast<RSSItemImageView>(cell->contentView()->viewWithTag(kFirstTileTag + j));
        if (!tile) continue;
        // Row 1, column 2 is entry 5; with 4 channels, entries 4 and 5 don't exist and their tiles
        // are hidden.
        const auto index = static_cast<std::size_t>(path.row * 3 + j);
        if (index >= _catalog.size()) {
            tile->setHidden(true);
            continue;
        }
        // A reused cell may bring back a tile that was hidden for a shorter row.
        tile->setHidden(false);
        tile->setBackgroundColor(platform::Color::clearColor());
        tile->setUserInteractionEnabled(true);
        tile->setItemImageView(_catalog[index]);
    }
    return cell;
}

}  // namespace browser
