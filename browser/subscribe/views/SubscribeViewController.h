#pragma once
// The channel picker screen, shown modally: a busy panel while the catalogue loads, then the categories and
// channels with subscribe buttons and the selection summary; done dismisses it. A subclass supplies the
// catalogue in setupSourceCollection (ReaderSubscribeViewController: the store's catalogue).
#include <memory>
#include <optional>

#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/views/SubscribeListView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace browser {

class BusyViewController;

class SubscribeViewController : public platform::ViewController,
                                public SubscribeListViewDelegate,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    static constexpr double suggestedWidth() { return 700; }
    SubscribeViewController();
    ~SubscribeViewController() override;
    // Keeps the type and makes the panel (a screen set up without it shows no busy panel); a new catalogue ("ChannelCategortGotNotification") reloads it.
    void initWithType(int type, bool isForLook);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void categoryDataIsReady();
    virtual void setupSourceCollection() {}
    // The catalogue's pictures are ready: the tables fill, the summary is set, the busy panel goes.
    void handleChannelImagesReady();
    void handleChannelUpdate();
    static std::string selectionDescription(unsigned count);
    void handleDoneButtonClicked() override;
    void relayout();

    // A plain list over the source collection for tables of the library's users: sections are the
    // categories, rows their channels with a check mark while subscribed; a tap subscribes or unsubscribes.
    long numberOfSectionsInTableView(platform::TableView&) override;
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
    std::string tableViewTitleForHeaderInSection(platform::TableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;
    // The search text filters the source collection (empty ends the filter) and reloads the channel table.
    void searchBarTextDidChange(const std::string& text);

    int channelType = 0;
    std::shared_ptr<SubscribeListView> channelsView;
    std::shared_ptr<CategoryCollectionWrapper> sourceCollection;
    const std::shared_ptr<BusyViewController>& busyVC() const { return _busyVC; }

private:
    std::shared_ptr<BusyViewController> _busyVC;
    std::optional<platform::NotificationCenter::Token> _selectionObserver;
    const void* _observedCollection = nullptr;
};

// The reader's picker over the store's catalogue.
class ReaderSubscribeViewController : public SubscribeViewController {
public:
    static std::shared_ptr<ReaderSubscribeViewController> create(int type, bool isForLook);
    void setupSourceCollection() override;
    ~ReaderSubscribeViewController() override;
};

}  // namespace browser
