#pragma once
// The ranked-list panel of the video page: a category bar over a table of a category's first seven
// items (rank, title, score or episode count). A tap opens the item in the visible tab; every
// recommendation notification reloads the lists and returns to the first category.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/startpage/VRDataItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace browser {

class SVExtendSegControl;

inline constexpr int kChannelViewMaxRows = 7;
inline constexpr double kChannelViewRowHeight = 39;

class ChannelView : public platform::View,
                    public platform::TableViewDataSource,
                    public platform::TableViewDelegate {
public:
    static std::shared_ptr<ChannelView> create(const platform::Rect& frame = {}) {
        return make<ChannelView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    ~ChannelView() override;
    void layoutSubviews() override;

    void updateData();
    void updateSegmentView(const std::optional<std::vector<std::string>>& names);
    void segmentValueChanged();

    long getCollectionCount(const std::string& categoryID) const;
    std::string getTitle(const std::string& categoryID, long index) const;
    std::optional<std::string> getURL(const std::string& categoryID, long index) const;
    std::optional<platform::AttributedString> getAttributionText(const std::string& categoryID,
                                                                 long index) const;

    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

    const std::shared_ptr<SVExtendSegControl>& segView() const { return _segView; }
    const std::shared_ptr<platform::TableView>& myTableView() const { return _myTableView; }
    const std::optional<std::string>& currentCategoryId() const { return _currentCategoryId; }
    const std::vector<VRDataCollection>& collectionData() const { return _collectionData; }

private:
    const VRDataItemRecommand* item(const std::string& categoryID, long index) const;

    std::shared_ptr<SVExtendSegControl> _segView;
    std::shared_ptr<platform::TableView> _myTableView;
    std::optional<std::string> _currentCategoryId;
    std::vector<VRDataCollection> _collectionData;
    platform::NotificationCenter::Token _observer = 0;
};

}  // namespace browser
