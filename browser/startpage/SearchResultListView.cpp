/*
 * Shows search engines and, below them, suggestions for the text being typed. A new key clears the
 * old suggestions and starts a request on its own thread; the reply comes back to the main thread,
 * is compared with the current key and then fills the table. Choosing a row turns the key or the
 * suggestion into an address and hands it to the delegate, which does the opening. Keys,
 * suggestions and table are changed on the main thread only by the reply, so setSearchKey()
 * belongs there too.
 */
#include "browser/startpage/SearchResultListView.h"

#include <strings.h>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/startpage/SuggestionsCell.h"
#include "browser/startpage/VREngine.h"
#include "browser/startpage/VRUrlRequest.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first, since strncasecmp over the length of a alone would accept
    // "abc" as equal to "abcd".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::shared_ptr<platform::Image> videoshowImage(const char* name) {
    return platform::Image::imageNamed(std::string("StartViewResources.bundle/Images/videoshow/") + name);
}

}  // namespace

std::string SearchResultListView::suggestionURL(const std::string& keyword) {
    std::string base = VideoServiceSettings::recommendServiceURL();
    // The keyword is escaped so that an "&" in it can't end the kw parameter early.
    return platform::stringWithFormat("%@/suggest/?kw=%@&ie=utf8", base,
                                      platform::addPercentEscapesUnreserved(keyword));
}

std::string SearchResultListView::searchAddress(const std::string& prefix, const std::string& keyword) {
    return platform::stringWithFormat("%@%@", prefix, platform::addPercentEscapesUnreserved(keyword));
}

void SearchResultListView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    std::string domain = VideoServiceSettings::withScheme(VREngine::sharedInstance()->searchDomain());
    // This engine has to stay first: suggestion rows use the address prefix of the front entry.
    _searchEngines.push_back({"Oru影视搜索", platform::stringWithFormat("%@/index.php?kw=", domain),
                              videoshowImage("logo_videosearch.png")});
    auto bridge = LMPluginBridge::sharedInstance();
    if (bridge->vexoEnabled())
        _searchEngines.push_back({LMPluginBridge::vexoName(), bridge->vexoSearchUrlTemplate(),
                                  videoshowImage("logo_vexosearch.png")});

    layer().setBackgroundColor(platform::Color::colorWithWhite(248 / 255.0));
    layer().setCornerRadius(5);
    layer().setShadowColor(platform::Color::blackColor());
    layer().setShadowOpacity(0.5);
    layer().setShadowRadius(3);
    layer().setShadowOffset(platform::Size{0, 3});

    _tableView = platform::TableView::create(bounds(), platform::TableViewStyle::Plain);
    _tableView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _tableView->layer().setCornerRadius(5);
    _tableView->setBackgroundColor(platform::Color::clearColor());
    // The view is its own data source and delegate; the engines are already in place, so the
    // table's first load can count them.
    auto self = std::static_pointer_cast<SearchResultListView>(sharedView());
    _tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    _tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    addSubview(_tableView);
}

void SearchResultListView::setSearchKey(const std::string& key) {
    // A change of case alone is no new search, and the earlier spelling stays in _key. Before the
    // first call _key has no value, so even an empty text passes this test once.
    if (_key && equalIgnoringCase(*_key, key)) return;
    _key = key;
    // Clears at once, so that suggestions for the former text aren't shown while the reply is
    // pending. The engine rows stay and are reloaded with the new key.
    _suggestions.clear();
    _tableView->reloadData();
    if (!key.empty()) getSuggestion(key);
}

void SearchResultListView::getSuggestion(const std::string& keyword) {
    platform::URLRequest request(suggestionURL(keyword));
    request.setHTTPMethod("GET");
    // Each text waits for its reply on a thread of its own; the reply keeps the list alive until it has been
    // handled on the main thread, where the list is also let go. A failed request changes nothing.
    auto self = std::static_pointer_cast<SearchResultListView>(sharedView());
    // The lambda is mutable so that self can be moved on to the main-thread task. A constant
    // capture would be copied, and the worker could then drop the last reference and destroy the
    // view off the main thread.
    platform::Thread::detachNewThread("suggestions", [self, request]() mutable {
        std::optional<platform::Data> body = platform::URLConnection::sendSynchronousRequest(request);
        platform::RunLoop::main().post([self = std::move(self), body = std::move(body)] {
            if (body) self->handleSuggestionReply(*body);
        });
    });
}

void SearchResultListView::handleSuggestionReply(const platform::Data& body) {
    auto reply = VRUrlRequest::parseFramed(body);
    if (!reply || !reply->isDictionary()) return;
    // A reply without an err field counts as successful.
    long err = (*reply)["err"].isNull() ? 0 : static_cast<long>((*reply)["err"].integerValue());
    if (!_key) return;
    // Replies can arrive out of order. If the key is "car" when the reply for "ca" comes in, its
    // kw differs and it is dropped; a reply that names no kw is accepted.
    if (const std::string* kw = (*reply)["kw"].string(); kw && !equalIgnoringCase(*kw, *_key)) return;
    const platform::Value& data = (*reply)["data"];
    if (err != 0 || !data.isArray()) return;
    // Reached only by a good reply with an array, so an error leaves the rows as they are. An
    // empty array is valid and removes them.
    _suggestions.clear();
    for (const platform::Value& entry : *data.arrayValue()) _suggestions.push_back(entry.stringValue());
    _tableView->reloadData();
}

long SearchResultListView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_suggestions.size() + _searchEngines.size());
}

std::shared_ptr<platform::TableViewCell> SearchResultListView::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<SuggestionsCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = SuggestionsCell::create("Cell");
    // Engine rows come first, so a suggestion's index is the row less the number of engines: with
    // two engines, row 3 shows suggestion 1.
    auto engines = static_cast<long>(_searchEngines.size());
    if (ip.row < engines) {
        const SearchEngine& engine = _searchEngines[ip.row];
        cell->setText(engine.name);
        cell->setDetailText(_key.value_or(""));
        cell->imageView()->setImage(engine.logo);
    } else {
        cell->setText(_suggestions.at(ip.row - engines));
        // Cells are reused, so the keyword left over from an engine row has to be removed.
        cell->setDetailText(std::nullopt);
        cell->imageView()->setImage(videoshowImage("mag.png"));
    }
    return cell;
}

std::optional<double> SearchResultListView::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                             const platform::IndexPath&) {
    return kRowHeight;
}

void SearchResultListView::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                            const platform::IndexPath& ip) {
    auto engines = static_cast<long>(_searchEngines.size());
    std::string address;
    std::string key = _key.value_or("");
    if (ip.row < engines) {
        const SearchEngine& engine = _searchEngines[ip.row];
        // The bridge builds the address for this engine itself, so the url stored in its row isn't
        // used here; the other engine simply gets the escaped key appended to its prefix.
        if (engine.name == LMPluginBridge::vexoName())
            address = LMPluginBridge::sharedInstance()->urlForKeyword(key);
        else
            address = searchAddress(engine.url, key);
        // Only engine rows are counted; choosing a suggestion isn't.
        ModuleOperationStatistics::getInstance()->operationStatistics(51, 0, 0);
    } else if (ip.row - engines < static_cast<long>(_suggestions.size())) {
        address = searchAddress(_searchEngines.front().url, _suggestions[ip.row - engines]);
    } else {
        // The row is past the current suggestions, so there is nothing to open and the delegate
        // isn't called.
        return;
    }
    if (auto delegate = _delegate.lock()) delegate->resultListViewOpenURL(*this, address);
}

}  // namespace browser
