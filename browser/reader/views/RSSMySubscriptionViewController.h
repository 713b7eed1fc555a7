#pragma once
// The my-subscription popover's content: the user's channels as tiles, three to a row, leaving out the
// channel being read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace browser {

class ChannelData;

class RSSMySubscriptionViewController : public platform::ViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate {
public:
    static std::shared_ptr<RSSMySubscriptionViewController> create() {
        return make<RSSMySubscriptionViewController>();
    }
    // A copy of the list without the channel being read.
    void setCatalog(const std::vector<std::shared_ptr<ChannelData>>& catalog);
    const std::vector<std::shared_ptr<ChannelData>>& catalog() const { return _catalog; }
    // The key of the channel being read: it leaves the list.
    void setChannelTitle(const std::optional<std::string>& key);
    // 100 per row of three, at least 100; known once the view has loaded.
    double popControllerHeight() const { return _popControllerHeight; }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return 100;
    }

private:
    long rows() const { return static_cast<long>((_catalog.size() + 2) / 3); }

    std::vector<std::shared_ptr<ChannelData>> _catalog;
    std::optional<std::string> _channelTitle;
    double _popControllerHeight = 0;
    std::shared_ptr<platform::TableView> _tableView;
};

}  // namespace browser
