#pragma once
// The drop-down list under the video page's search field: rows offering the typed text to the video
// search engines, then suggestions from the recommendation service for that text. A chosen row becomes a
// search address for the delegate to open.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/startpage/SearchEngine.h"
#include "platform/base/Data.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace browser {

class SearchResultListView;

class SearchResultListViewDelegate {
public:
    virtual ~SearchResultListViewDelegate() = default;
    virtual void resultListViewOpenURL(SearchResultListView& list, const std::string& address) = 0;
};

class SearchResultListView : public platform::View,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
public:
    static constexpr double kRowHeight = 53;

    static std::shared_ptr<SearchResultListView> create(const platform::Rect& frame = {}) {
        return make<SearchResultListView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // Sets the text and fetches its suggestions; a change of letter case only does nothing.
    void setSearchKey(const std::string& key);
    void clearSuggestions() { _suggestions.clear(); }
    const SearchEngine& defaultSearchEngine() const { return _searchEngines.front(); }
    // Handles a suggestion reply body (digest framing, "err", "kw", "data").
    void handleSuggestionReply(const platform::Data& body);

    // "kw" escaped as a query value, so "&", "#", "=" and "/" stay part of the keyword.
    static std::string suggestionURL(const std::string& keyword);
    // An engine's address for a keyword: the prefix and the keyword escaped as a query value.
    static std::string searchAddress(const std::string& prefix, const std::string& keyword);

    void setDelegate(std::weak_ptr<SearchResultListViewDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    const std::vector<SearchEngine>& searchEngines() const { return _searchEngines; }
    const std::vector<std::string>& suggestions() const { return _suggestions; }
    const std::optional<std::string>& key() const { return _key; }
    const std::shared_ptr<platform::TableView>& tableView() const { return _tableView; }

    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

private:
    void getSuggestion(const std::string& keyword);

    std::weak_ptr<SearchResultListViewDelegate> _delegate;
    std::shared_ptr<platform::TableView> _tableView;
    std::vector<SearchEngine> _searchEngines;
    std::vector<std::string> _suggestions;
    std::optional<std::string> _key;
};

}  // namespace browser
