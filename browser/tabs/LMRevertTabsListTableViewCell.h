#pragma once
// One closed tab in the closed-tabs list: a page icon, the tab's title and address (cut to fit), and a
// dashed line under it. 63 points high.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform {
class ImageView;
class Label;
class View;
}  // namespace platform

namespace browser {

class LMTabItem;

class LMRevertTabsListTableViewCell : public platform::TableViewCell {
public:
    static std::shared_ptr<LMRevertTabsListTableViewCell> create(const std::string& reuseIdentifier) {
        return makeWithStyle<LMRevertTabsListTableViewCell>(platform::TableViewCellStyle::Default, reuseIdentifier);
    }
    void initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) override;
    static double suggestCellHeight() { return 63; }

    const std::shared_ptr<LMTabItem>& tabItem() const { return _tabItem; }
    void setTabItem(std::shared_ptr<LMTabItem> item);
    // The title: whole below 19 characters, else its first 17 and "..."; "" while the cell is too narrow
    // to show it (content not wider than two thirds of the cell).
    std::string displayTitle() const;
    // The address: whole below 31 characters, else its first 29 and "...".
    std::string displayUrl() const;
    // The cut itself, for `limit` 19 (keeping 17) and 31 (keeping 29).
    static std::string shortened(const std::string& text, std::size_t limit);

    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& urlLabel() const { return _urlLabel; }
    void layoutSubviews() override;

private:
    bool wideEnough() const;

    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Label> _urlLabel;
    std::shared_ptr<platform::View> _bottomView;
    std::shared_ptr<platform::ImageView> _iconImageView;
    std::shared_ptr<LMTabItem> _tabItem;
};

}  // namespace browser
