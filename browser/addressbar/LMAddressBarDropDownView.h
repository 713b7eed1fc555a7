#pragma once
// The list that hangs under the address field while it is edited. For the typed key it offers one row
// that searches it with the current engine, up to five completions of the suggestion service, up to five
// history matches and the matching most-used sites. A row tapped opens it; a row's arrow copies its text
// into the field.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/addressbar/LMCellUrlSuggestion.h"
#include "browser/addressbar/LMSuggestionItem.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/URL.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace browser {

class LMAddressBarDropDownView;

class LMAddressBarDropDownViewDelegate {
public:
    virtual ~LMAddressBarDropDownViewDelegate() = default;
    virtual void dropDownViewOpenURL(LMAddressBarDropDownView&, const std::optional<platform::URL>&) {}
    virtual void dropDownViewDidSelectText(LMAddressBarDropDownView&, const std::optional<std::string>&) {}
};

// The user default naming the suggestion service's host (with an optional port); without one the list
// asks no service.
inline constexpr const char* kSearchSuggestionServiceHostKey = "LMSearchSuggestionServiceHost";

class LMAddressBarDropDownView : public platform::View,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public LMWebHostHistoryDelegate,
                                 public LMCellUrlSuggestionDelegate {
public:
    static constexpr double kRowHeight = 53;
    static constexpr std::size_t kMaxServiceRows = 5;

    static std::shared_ptr<LMAddressBarDropDownView> create(const platform::Rect& frame = {}) {
        return make<LMAddressBarDropDownView>(frame);
    }
    ~LMAddressBarDropDownView() override;
    void initWithFrame(const platform::Rect& frame) override;

    static std::string suggestionServiceHost();
    // The request address for a key: the key is escaped as a query value.
    static std::string suggestionAddressForKey(const std::string& key);
    // The whole most-used list ("OruMostUsedWebsite.plist"), in file order.
    static std::vector<LMSuggestionItem> getOruMostUsedWebsiteListData();

    void setDelegate(std::weak_ptr<LMAddressBarDropDownViewDelegate> d) { _delegate = std::move(d); }
    const std::optional<std::string>& key() const { return _key; }
    void setSearchKey(const std::string& text);
    void clearSuggestions();
    // Applies a service answer (the JSON body) when it belongs to the current key.
    void onSuggestionAnswer(const std::string& body);
    void fiterSuggestionsFromFix30(const std::string& key);
    void onHistorySearchResult(const std::vector<LMHistoryItem>& results, const std::string& key) override;
    void cellUrlSuggestionUpArrowClicked(LMCellUrlSuggestion& cell) override;

    const std::vector<LMSuggestionItem>& suggestionItemsBD() const { return _suggestionItemsBD; }
    const std::vector<LMSuggestionItem>& suggestionItemsHistory() const { return _suggestionItemsHistory; }
    const std::vector<LMSuggestionItem>& suggestionItemsFromFix30() const {
        return _suggestionItemsFromFix30;
    }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }
    // Requests of the suggestion service whose answer has not been handled yet: each key starts one on a
    // thread of its own, so several may be under way.
    int requestsInFlight() const { return *_requestsInFlight; }
    bool isRequestInFlight() const { return requestsInFlight() > 0; }

    // The URL a row opens; none when it cannot be built.
    std::optional<platform::URL> urlForRow(const platform::IndexPath& indexPath) const;

    long numberOfSectionsInTableView(platform::TableView&) override { return 4; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& ip) override;

private:
    void getBDSuggestion(const std::string& key);
    const LMSuggestionItem* itemAt(const platform::IndexPath& ip) const;

    std::weak_ptr<LMAddressBarDropDownViewDelegate> _delegate;
    std::shared_ptr<platform::TableView> _tableView;
    std::vector<LMSuggestionItem> _suggestionItemsBD, _suggestionItemsFromFix30, _suggestionItemsFix30,
        _suggestionItemsHistory;
    std::optional<std::string> _key;
    std::shared_ptr<std::atomic<int>> _requestsInFlight = std::make_shared<std::atomic<int>>(0);
};

}  // namespace browser
