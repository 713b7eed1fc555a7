#pragma once
// The panel's history list: today's visits one by one, older ones behind up to three group rows (the last
// days, the last week, older) that open sub-lists; a tap opens the page; the clear button deletes the whole
// history after a confirmation in the bar. Days are the user's local days.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "browser/leftpanel/ShownTitleScreen.h"
#include "browser/leftpanel/LMPluginLefPanelHistory.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/base/Date.h"
#include "platform/ui/TableViewController.h"

namespace platform {
class BarButtonItem;
}

namespace browser {

class HistoryViewController : public platform::TableViewController,
                              public LMViewPluginProtocol,
                              public ShownTitleScreen {
public:
    // 0 the root list, 1 the last days, 2 the last week, 3 older entries.
    enum Type { kRoot = 0, kLastDays = 1, kLastWeek = 2, kOlder = 3 };
    struct Group {
        Type type;
        std::string text;
    };
    using Row = std::variant<LMPluginLefPanelHistory, Group>;
    static constexpr long kClearTag = 201101;
    static constexpr long kCancelTag = 201102;
    static constexpr long kConfirmTag = 201103;

    // A type above 3 is taken as 0.
    static std::shared_ptr<HistoryViewController> initWithStyle(int style, int type);
    HistoryViewController() : platform::TableViewController(platform::TableViewStyle::Plain) {}
    ~HistoryViewController() override;

    // The rows for the entries (newest first) relative to `today`, the start of the user's present day.
    static std::vector<Row> reOrgnizeData(const std::vector<LMPluginLefPanelHistory>& histories, Type type,
                                          platform::Date today);

    void onShow() override;
    void setHistoryItems(const std::vector<LMPluginLefPanelHistory>& items);
    const std::vector<Row>& rows() const { return _tableViewHistoryDataList; }
    const std::vector<LMPluginLefPanelHistory>& histories() const { return _histories; }
    Type typeOfHistoryView() const { return _typeOfHistoryView; }
    const std::string& title() const { return _title; }
    void setTitle(const std::string& t) override { _title = t; }
    const std::shared_ptr<platform::View>& coverView() const { return _coverView; }

    void removeHistoryButtonClick(long tag);
    void changeBarItemToTwo(bool two);
    void removeAllHistories();
    void onClearBrowserDataNotification();

    void viewDidLoad() override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override {
        return static_cast<long>(_tableViewHistoryDataList.size());
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 47.0;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

private:
    std::vector<Row> _tableViewHistoryDataList;
    std::vector<LMPluginLefPanelHistory> _histories;
    Type _typeOfHistoryView = kRoot;
    std::shared_ptr<platform::BarButtonItem> _clearHistoryButtonItem, _cancleClearButtonItem,
        _doneClearButtonItem;
    std::shared_ptr<platform::BarButtonItem> _backButtonItem;
    std::shared_ptr<platform::View> _coverView;
    std::string _title;
};

}  // namespace browser
