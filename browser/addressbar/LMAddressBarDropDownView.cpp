/*
 * Fills a list of suggestions for a typed key and turns taps on it into delegate calls.
 * setSearchKey stores the key, empties the three result groups and refills them: the service and
 * the history lookup report back through onSuggestionAnswer and onHistorySearchResult, while the
 * bundled site list is filtered on the spot. Both handlers compare the key of a result with _key
 * and drop it when they differ, so _key has to be set before a lookup starts. The table reads the
 * groups by section number, and itemAt is the one place that maps a section to its group.
 */
#include "browser/addressbar/LMAddressBarDropDownView.h"
#include "browser/addressbar/LMAddressBar.h"

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/shell/categories/UrlCoding.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Json.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return platform::equalsIgnoringAsciiCase(a, b);
}

bool containsIgnoringCase(const std::string& text, const std::string& key) {
    // An empty key is found in any text, so filtering with one would keep the whole list.
    return platform::asciiLower(text).find(platform::asciiLower(key)) != std::string::npos;
}

// Text that does not parse as a URL gives nullopt, which cellUrlSuggestionUpArrowClicked passes on
// to the delegate as it is.
std::optional<std::string> absoluteTextOf(const std::string& text) {
    auto url = platform::URL::URLWithString(text);
    return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
}

}  // namespace

LMAddressBarDropDownView::~LMAddressBarDropDownView() = default;

void LMAddressBarDropDownView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::rgba(0.9725, 0.9725, 0.9725, 1));
    layer().setCornerRadius(5);
    layer().setShadowColor(platform::Color::blackColor());
    layer().setShadowOpacity(0.5);
    layer().setShadowRadius(3);
    layer().setShadowOffset(platform::Size{0, 3});
    _tableView = platform::TableView::create(bounds());
    _tableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _tableView->layer().setCornerRadius(5);
    _tableView->setBackgroundColor(platform::Color::clearColor());
    _tableView->setRowHeight(kRowHeight);
    auto self = std::static_pointer_cast<LMAddressBarDropDownView>(sharedView());
    _tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    _tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    addSubview(_tableView);
    // The full site list is loaded once here; fiterSuggestionsFromFix30 copies matches out of it
    // for each key and leaves it unchanged.
    _suggestionItemsFix30 = getOruMostUsedWebsiteListData();
}

std::string LMAddressBarDropDownView::suggestionServiceHost() {
    // Looked up on each call, so a host set later is used from the next key on. An empty result
    // means that no service is asked.
    auto host = platform::UserDefaults::standardUserDefaults()->stringForKey(kSearchSuggestionServiceHostKey);
    return host.value_or("");
}

std::string LMAddressBarDropDownView::suggestionAddressForKey(const std::string& key) {
    // Escaping keeps the key inside the wd parameter: "a&b" is sent as wd=a%26b and cannot start a
    // parameter of its own.
    return "http://" + suggestionServiceHost() + "/su?wd=" + platform::addPercentEscapesUnreserved(key) +
           "&action=opensearch&ie=utf8&language=zh";
}

std::vector<LMSuggestionItem> LMAddressBarDropDownView::getOruMostUsedWebsiteListData() {
    std::vector<LMSuggestionItem> items;
    std::string path = platform::Bundle::mainBundle()->pathForResource("OruMostUsedWebsite", "plist");
    // A missing resource, or one that is not an array, gives an empty list, and section 3 then has
    // no rows.
    if (path.empty()) return items;
    auto list = platform::PropertyList::readFile(path);
    if (!list || !list->isArray()) return items;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const platform::Value& entry = list->at(i);
        LMSuggestionItem item;
        item.title = entry["title"].stringValue();
        item.href = entry["url"].stringValue();
        std::string logo = entry["logo"].stringValue();
        // Without a logo the image stays unset, and the row falls back to url_icon.png when its
        // cell is filled.
        if (!logo.empty()) item.image = platform::Image::imageNamed(logo);
        items.push_back(std::move(item));
    }
    return items;
}

void LMAddressBarDropDownView::setSearchKey(const std::string& text) {
    // The comparison is with the stored key, which may be the keyword taken out of a search
    // address and not the text passed last. Case is ignored, so "News" after "news" starts no new
    // lookup.
    if (_key && sameIgnoringCase(*_key, text)) return;
    _key = text;
    // Text with non-ASCII characters is escaped only for this parse. _key keeps the raw text
    // unless an engine recognises the address and yields its keyword, which then replaces it.
    std::string candidate = UrlCoding::isASCIIString(text) ? text : platform::addPercentEscapes(text);
    if (auto url = platform::URL::URLWithString(candidate))
        if (auto keyword = LMSearchEnginesManager::sharedInstance()->parseSearch(*url)) _key = *keyword;
    // The old groups must go before the new lookups start, because the site filter appends to its
    // group and rows of the former key would otherwise stay.
    clearSuggestions();
    // With an empty key no source is asked and only the search row of section 0 remains.
    if (_key->empty()) return;
    getBDSuggestion(*_key);
    LMWebHost::sharedInstance()->historiesContain(
        text, std::static_pointer_cast<LMAddressBarDropDownView>(sharedView()));
    fiterSuggestionsFromFix30(text);
}

// Leaves _key and the full site list alone. The reload belongs to the clearing: the table would
// otherwise go on showing rows whose items no longer exist.
void LMAddressBarDropDownView::clearSuggestions() {
    _suggestionItemsBD.clear();
    _suggestionItemsHistory.clear();
    _suggestionItemsFromFix30.clear();
    _tableView->reloadData();
}

void LMAddressBarDropDownView::getBDSuggestion(const std::string& key) {
    if (suggestionServiceHost().empty()) return;  // no service configured
    // Each key waits for its answer on a thread of its own; the answer is handled on the main thread, where
    // one for an older key is dropped.
    std::weak_ptr<LMAddressBarDropDownView> weak =
        std::static_pointer_cast<LMAddressBarDropDownView>(sharedView());
    // The counter is held by shared pointer, apart from the view, so an answer that arrives after
    // the view is gone can still lower it.
    auto inFlight = _requestsInFlight;
    ++*inFlight;
    // The address is built here, on the calling thread; the new thread works only with its
    // captured copies and touches no member of the view.
    platform::Thread::detachNewThread("suggestions", [weak, inFlight, address = suggestionAddressForKey(key)] {
        std::optional<platform::Data> body =
            platform::URLConnection::sendSynchronousRequest(platform::URLRequest(address));
        // A failed request is posted too, with an empty text, so the counter goes down again
        // whatever the outcome.
        platform::RunLoop::main().post([weak, inFlight, text = body ? body->toString() : std::string()] {
            --*inFlight;
            if (auto self = weak.lock()) self->onSuggestionAnswer(text);
        });
    });
}

// Expects an array with the echoed key first and the list of completions second. With _key "new",
// the body ["new",["news","newton"]] gives two rows; the same body is dropped once _key has become
// "newt".
void LMAddressBarDropDownView::onSuggestionAnswer(const std::string& body) {
    auto answer = platform::Json::parse(body);
    if (!answer || !answer->isArray() || answer->size() < 2 || !_key) return;
    const platform::Value& first = answer->at(0);
    const platform::Value& list = answer->at(1);
    if (!first.isString() || !sameIgnoringCase(*first.string(), *_key) || !list.isArray()) return;
    _suggestionItemsBD.clear();
    // The answer replaces the group rather than adding to it, and stops at kMaxServiceRows: of
    // seven completions the first five are kept.
    for (std::size_t i = 0; i < list.size() && _suggestionItemsBD.size() < kMaxServiceRows; ++i) {
        LMSuggestionItem item;
        item.suggestion = list.at(i).stringValue();
        _suggestionItemsBD.push_back(std::move(item));
    }
    _tableView->reloadData();
}

void LMAddressBarDropDownView::onHistorySearchResult(const std::vector<LMHistoryItem>& results,
                                                     const std::string& key) {
    // The user may have typed on while the history was searched; results for another key are
    // ignored and the rows stay as they are.
    if (!_key || !sameIgnoringCase(key, *_key)) return;
    std::vector<LMSuggestionItem> items;
    for (const auto& history : results) {
        LMSuggestionItem item;
        item.href = history.href;
        item.title = history.title;
        item.image = history.image;
        item.visits = history.visits;
        // A site already listed as a history match is taken out of the site group, so one address
        // does not show up in both sections. The match is on the exact href, so two spellings of
        // one address both stay.
        std::erase_if(_suggestionItemsFromFix30,
                      [&](const LMSuggestionItem& used) { return used.href == item.href; });
        items.push_back(std::move(item));
    }
    _suggestionItemsHistory = std::move(items);
    _tableView->reloadData();
}

// Appends without clearing, so calling it twice for one key lists the matches twice unless
// clearSuggestions runs in between. A site matches by its title or its address.
void LMAddressBarDropDownView::fiterSuggestionsFromFix30(const std::string& key) {
    for (const auto& item : _suggestionItemsFix30)
        if (containsIgnoringCase(item.title, key) || containsIgnoringCase(item.href, key))
            _suggestionItemsFromFix30.push_back(item);
}

// ---------------------------------------------------------------- rows

const LMSuggestionItem* LMAddressBarDropDownView::itemAt(const platform::IndexPath& ip) const {
    // Section 0 is the search row, which has no item, so it gives null like an unknown section or
    // a row out of range. The pointer refers into the group's vector and is good only until that
    // group changes.
    const std::vector<LMSuggestionItem>* group = ip.section == 1   ? &_suggestionItemsBD
                                                 : ip.section == 2 ? &_suggestionItemsHistory
                                                 : ip.section == 3 ? &_suggestionItemsFromFix30
                                                                   : nullptr;
    if (!group || ip.row < 0 || static_cast<std::size_t>(ip.row) >= group->size()) return nullptr;
    return &(*group)[static_cast<std::size_t>(ip.row)];
}

// The section numbers here must agree with itemAt and with the four sections the header reports.
long LMAddressBarDropDownView::tableViewNumberOfRowsInSection(platform::TableView&, long section) {
    switch (section) {
        case 0:
            return 1;
        case 1:
            return static_cast<long>(_suggestionItemsBD.size());
        case 2:
            return static_cast<long>(_suggestionItemsHistory.size());
        case 3:
            return static_cast<long>(_suggestionItemsFromFix30.size());
        default:
            return 0;
    }
}

std::shared_ptr<platform::TableViewCell> LMAddressBarDropDownView::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto self = std::static_pointer_cast<LMAddressBarDropDownView>(sharedView());
    if (ip.section == 0) {
        // The cast gives null both when no cell is waiting for reuse and when the waiting one has
        // another type; a new cell is made in either case. The separate identifier keeps the
        // arrowless search cell from being reused for an ordinary row.
        auto cell = std::dynamic_pointer_cast<LMCellSearchWithEngine>(
            table.dequeueReusableCellWithIdentifier("searchCellID"));
        if (!cell) cell = LMCellSearchWithEngine::create("searchCellID");
        cell->setDelegate(std::static_pointer_cast<LMCellUrlSuggestionDelegate>(self));
        cell->setKey(_key.value_or(""));
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<LMCellUrlSuggestion>(table.dequeueReusableCellWithIdentifier("cellID"));
    if (!cell) cell = LMCellUrlSuggestion::create("cellID");
    cell->setDelegate(std::static_pointer_cast<LMCellUrlSuggestionDelegate>(self));
    const LMSuggestionItem* item = itemAt(ip);
    if (!item) return cell;
    if (ip.section == 1) {
        cell->setText(item->suggestion);
        // A reused cell may still carry the detail of its former row. Clearing it also lets the
        // title take the full row height in layoutSubviews.
        cell->setDetailText("");
        cell->imageView()->setImage(
            platform::Image::imageNamed(CommonUtility::isUrl(item->suggestion) ? "url_icon.png" : "mag.png"));
    } else {
        cell->setText(item->title);
        cell->setDetailText(item->href);
        cell->imageView()->setImage(item->image ? item->image : platform::Image::imageNamed("url_icon.png"));
    }
    return cell;
}

std::optional<platform::URL> LMAddressBarDropDownView::urlForRow(const platform::IndexPath& ip) const {
    auto engines = LMSearchEnginesManager::sharedInstance();
    // The search row goes by _key, so for a recognised search address it searches the extracted
    // keyword with the current engine.
    if (ip.section == 0) return engines->searchUrlForCurrentEngine(_key.value_or(""));
    const LMSuggestionItem* item = itemAt(ip);
    if (!item) return std::nullopt;
    if (ip.section == 1) {
        // The service's text is outside input: it opens as it stands only when it is a web address
        // ("javascript:" or "data:" text is searched for, never run in the page).
        if (CommonUtility::isUrl(item->suggestion) && LMAddressBar::webAddressInText(item->suggestion))
            if (auto url = platform::URL::URLWithString(item->suggestion)) return url;
        // Reached for plain words such as "weather", and also when a web address fails to parse.
        return engines->searchUrlForCurrentEngine(item->suggestion);
    }
    return platform::URL::URLWithString(item->href);
}

void LMAddressBarDropDownView::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    auto url = urlForRow(ip);
    // The delegate is told even when no URL could be built, so it has to accept nullopt.
    if (auto delegate = _delegate.lock()) delegate->dropDownViewOpenURL(*this, url);
}

void LMAddressBarDropDownView::cellUrlSuggestionUpArrowClicked(LMCellUrlSuggestion& cell) {
    // The row is looked up at the time of the click, since a reused cell does not keep one index
    // path. If the cell or its item is gone, nothing is sent.
    auto ip = _tableView->indexPathForCell(&cell);
    if (!ip) return;
    const LMSuggestionItem* item = itemAt(*ip);
    if (!item) return;
    std::optional<std::string> text;
    if (ip->section == 1)
        text = item->suggestion.rfind("www.", 0) == 0 ? absoluteTextOf(item->suggestion) : item->suggestion;
    else
        text = absoluteTextOf(item->href);
    if (auto delegate = _delegate.lock()) delegate->dropDownViewDidSelectText(*this, text);
}

}  // namespace browser
