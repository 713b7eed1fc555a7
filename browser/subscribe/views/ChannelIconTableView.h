/*
 * A table that acts as its own data source and delegate, so row counts, cells, heights and taps
 * are answered by the object that also holds the category. A category enters through setCategory,
 * and the table callbacks turn its channels into cells. Each cell combines an icon view, two
 * labels and a button, and has one entry for a press on that button and another for a channel
 * whose state changed. Table and cell both take the quick-link flag at creation.
 */
#pragma once
// The picker's right column: the chosen category's channels, 94 points a row, each with its icon, title,
// description and subscribe button. Without a category it shows the "no result" message. A row tapped
// outside its button announces the channel, except in quick-link mode.
#include <memory>

#include "browser/subscribe/CategoryData.h"
#include "browser/subscribe/views/ChannelIconView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace browser {

// Being inline, the constant has one definition however many sources include the header; the
// poster and its observers must use this same name to meet.
inline constexpr const char* ChannelTableCellTappedNotification = "ChannelTableCellTappedNotification";

class ChannelTableCell : public platform::TableViewCell {
public:
    static constexpr double sugguestWidth() { return 544; }
    static constexpr double sugguestHeight() { return 94; }
    static std::shared_ptr<ChannelTableCell> create(const std::string& reuseIdentifier, bool isForQuickLink);
    void layoutSubviews() override;
    void onSubscribe();
    void handleChannelUpdate(const ChannelData& channel);
    // The button's normal and highlighted pictures for a channel's state.
    static std::pair<std::string, std::string> buttonImageNames(bool selected, bool quickLink);

    bool isForQuickLink = false;
    const std::shared_ptr<ChannelIconView>& channelIconView() const { return _channelIconView; }
    const std::shared_ptr<platform::Label>& title() const { return _title; }
    const std::shared_ptr<platform::Label>& descriptionLabel() const { return _description; }
    const std::shared_ptr<platform::Button>& subscribeBtn() const { return _subscribeBtn; }

private:
    void doInitEx();
    std::shared_ptr<ChannelIconView> _channelIconView;
    std::shared_ptr<platform::Label> _title, _description;
    std::shared_ptr<platform::Button> _subscribeBtn;
    std::shared_ptr<platform::ImageView> _footLine;
};

class ChannelIconTableView : public platform::TableView,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
public:
    // Equal to the cell's suggested width, so a row fills a table of this size exactly; the two
    // numbers must change together.
    static constexpr double suggestedWidth() { return 544; }
    static std::shared_ptr<ChannelIconTableView> create(const platform::Rect& frame, bool isForQuickLink);
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<CategoryData>& category() const { return _category; }
    void setCategory(std::shared_ptr<CategoryData> category);
    const std::shared_ptr<platform::Label>& lblMessage() const { return _lblMessage; }
    bool isShowForLook = false;
    bool isQuickLink = false;

    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath& ip) override;
    // The index path is ignored because rows don't vary in height: ten channels take 10 * 94 = 940
    // points.
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return ChannelTableCell::sugguestHeight();
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) override;

private:
    std::shared_ptr<platform::Label> _lblMessage;
    // A shared pointer, so the category stays alive while the table holds it; empty means that no
    // category is chosen.
    std::shared_ptr<CategoryData> _category;
};

}  // namespace browser
