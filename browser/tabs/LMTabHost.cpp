/*
 * Carries tabs through opening, showing, closing, saving and restoring, and ties together the
 * strip that holds the tab lists, the web host that makes and shows pages, and the current
 * browsing mode. A tab is linked to its page only by a web ID, and the current tab is looked up
 * from the visible page instead of being stored. Showing a tab moves it to the head of its mode's
 * visit chain, switches the page, marks the tab selected and asks for a save. Closing a selected
 * tab picks and shows a successor before the tab leaves the strip. Saves are delayed, merged and
 * limited to normal tabs.
 */
#include "browser/tabs/LMTabHost.h"

#include <algorithm>

#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/foundation/WallClock.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "browser/tabs/LMWebView.h"
#include "browser/tabs/LMTabContainer.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

// The size test must come first: with "tab" and "newtab" the unsigned 3 - 6 would wrap to a huge
// position. Only the ending counts, so "my.newtab" matches "newtab" too.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lower-cases the host because host names are case-insensitive while endsWith compares exactly. A
// missing URL gives an empty host, so callers need no check of their own.
std::string lowerHost(const std::optional<platform::URL>& url) {
    return url ? platform::asciiLower(url->host()) : std::string();
}

// The mode the browser is in now, which can differ from the mode of a given tab; code that handles
// one tab asks item->incognito() instead.
bool incognitoNow() { return LMIncognitoManager::sharedInstance()->incognito(); }

// Read from the defaults at each use, so a changed rule takes effect on the next tab operation
// without a restart.
long long rule(const char* key) { return platform::UserDefaults::standardUserDefaults()->integerForKey(key); }

}  // namespace

// Observing and the statistics timer are set up here and not in the constructor, because
// weak_from_this() is empty until a shared_ptr owns the object.
std::shared_ptr<LMTabHost> LMTabHost::sharedInstance() {
    return platform::Singletons::get<LMTabHost>([] {
        auto host = std::make_shared<LMTabHost>();
        // The observer holds the host weakly, so the notification center does not keep it alive.
        std::weak_ptr<LMTabHost> weak = host;
        platform::NotificationCenter::defaultCenter()->addObserver(
            LMPrivacyModeChangedNotification, nullptr,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->onLMPrivacyModeChangedNotification();
            },
            host.get());
        // The raw pointer passed above as owner is what the destructor uses to remove the observer
        // again.
        host->recordStatistics();
        return host;
    });
}

// Fills in the missing rules before the first tab operation can read them.
LMTabHost::LMTabHost() { loadTabActivationRule(); }

LMTabHost::~LMTabHost() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    // The timer task holds the host weakly, so cancelling only spares a pointless wake-up; an ID
    // of 0 means that no task was posted.
    if (_statisticsTask) platform::RunLoop::main().cancel(_statisticsTask);
    // Long chains are unlinked one node at a time.
    for (auto* head : {&_visitedList, &_visitedIncognitoList})
        while (*head) *head = std::move((*head)->next);
}

// Reports the tab counts every 30 seconds by posting itself again at the end of each run. The
// first report therefore comes 30 seconds after the call, and the chain ends by itself once the
// host is gone.
void LMTabHost::recordStatistics() {
    std::weak_ptr<LMTabHost> weak = weak_from_this();
    _statisticsTask = platform::RunLoop::main().postAfter(30.0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto statistics = ModuleOperationStatistics::getInstance();
        statistics->operationStatistics(3, 90, 10);
        statistics->operationStatistics(3, 90, 11, static_cast<int>(self->getTabItems(false).size()));
        statistics->operationStatistics(3, 91, 11, static_cast<int>(self->getTabItems(true).size()));
        // Stores the new task's ID in _statisticsTask, so the destructor cancels the task that is
        // still waiting and not one that has already run.
        self->recordStatistics();
    });
}

// Writes a default only where no value is stored, so a rule chosen earlier survives. The defaults
// mean: after closing, show the left neighbour (0); put a new tab after the current one (4); bring
// the saved tabs back at start without asking (7).
void LMTabHost::loadTabActivationRule() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    for (auto [key, value] : {std::pair{kTabBecomeActiveRule, 0}, {kTabNewtabRule, 4}, {kTabRestoreRule, 7}})
        if (defaults->objectForKey(key).isNull()) defaults->setInteger(value, key);
    defaults->synchronize();
}

// ---------------------------------------------------------------- visited chains

void LMTabHost::addVisited(const std::shared_ptr<LMTabItem>& item) {
    // A new tab goes second in the chain, behind the tab being shown, because adding is not
    // visiting. With A, B in the chain, adding C gives A, C, B; showing C then makes it C, A, B.
    auto node = std::make_unique<LMTabVisitedItem>();
    node->item = item;
    auto& head = chain(item->incognito());
    if (!head) {
        head = std::move(node);
    } else {
        node->next = std::move(head->next);
        head->next = std::move(node);
    }
}

void LMTabHost::moveVisitedToHead(const std::shared_ptr<LMTabItem>& item) {
    // The chain is chosen by the tab's own mode, so its incognito flag must be set before the tab
    // is added and must not change while it is in a chain.
    auto& head = chain(item->incognito());
    if (!head || head->item.lock() == item) return;
    // Looks one node ahead, since unlinking needs the node before the match. A tab that is not in
    // the chain leaves it unchanged.
    for (LMTabVisitedItem* at = head.get(); at && at->next; at = at->next.get()) {
        if (at->next->item.lock() == item) {
            auto node = std::move(at->next);
            // The gap is closed before the node's next is overwritten with the old head; the other
            // way round, the tail behind the node would be destroyed. Moving C in A, B, C leaves
            // A, B, then C, A, B.
            at->next = std::move(node->next);
            node->next = std::move(head);
            head = std::move(node);
            return;
        }
    }
}

void LMTabHost::removeVisited(const std::shared_ptr<LMTabItem>& item) {
    // Walks with a pointer to the owning link, so the head and the inner nodes are unlinked by the
    // same assignment and the head needs no special case.
    auto* link = &chain(item->incognito());
    while (*link) {
        if ((*link)->item.lock() == item) {
            *link = std::move((*link)->next);
            return;
        }
        link = &(*link)->next;
    }
}

std::vector<std::shared_ptr<LMTabItem>> LMTabHost::visitedOrder(bool incognito) const {
    std::vector<std::shared_ptr<LMTabItem>> out;
    // Nodes hold their tabs weakly, so a node whose tab is gone is skipped here while it stays in
    // the chain.
    for (const LMTabVisitedItem* at = (incognito ? _visitedIncognitoList : _visitedList).get(); at; at = at->next.get())
        if (auto item = at->item.lock()) out.push_back(item);
    return out;
}

// ---------------------------------------------------------------- adding

void LMTabHost::addTab(const std::shared_ptr<LMTabItem>& item, bool animated) {
    if (!item) return;
    // The delegate brings the show and close requests of the tab back to this host.
    item->setDelegate(weak_from_this());
    addVisited(item);
    // Rule 3 inserts before the current tab, 4 after it and 5 at the end of the strip.
    switch (rule(kTabNewtabRule)) {
        case 3:
            if (_tabContainer) _tabContainer->insertTabBeforeItem(item, currentTabItem(), animated);
            break;
        case 4:
            if (_tabContainer) _tabContainer->insertTabAfterItem(item, currentTabItem(), animated);
            break;
        case 5:
            if (_tabContainer) _tabContainer->addItem(item, animated);
            break;
        default:
            break;
    }
    notifyTabsChanged();
}

// Ignores the new-tab rule; restoring uses it so that the saved tabs keep their order.
void LMTabHost::addTabToLast(const std::shared_ptr<LMTabItem>& item, bool animated) {
    if (!item) return;
    item->setDelegate(weak_from_this());
    addVisited(item);
    if (_tabContainer) _tabContainer->addItem(item, animated);
    notifyTabsChanged();
}

void LMTabHost::insertTabBeforeCurrentItem(const std::shared_ptr<LMTabItem>& item, bool animated) {
    insertTabBeforeItem(item, currentTabItem(), animated);
}

void LMTabHost::insertTabAfterCurrentItem(const std::shared_ptr<LMTabItem>& item, bool animated) {
    insertTabAfterItem(item, currentTabItem(), animated);
}

// Places the tab next to the given reference without consulting the new-tab rule.
void LMTabHost::insertTabBeforeItem(const std::shared_ptr<LMTabItem>& item, const std::shared_ptr<LMTabItem>& reference,
                                    bool animated) {
    if (!item) return;
    item->setDelegate(weak_from_this());
    if (_tabContainer) _tabContainer->insertTabBeforeItem(item, reference, animated);
    notifyTabsChanged();
}

void LMTabHost::insertTabAfterItem(const std::shared_ptr<LMTabItem>& item, const std::shared_ptr<LMTabItem>& reference,
                                   bool animated) {
    if (!item) return;
    item->setDelegate(weak_from_this());
    if (_tabContainer) _tabContainer->insertTabAfterItem(item, reference, animated);
    notifyTabsChanged();
}

void LMTabHost::addBlankTab() {
    if (auto url = platform::URL::URLWithString("about:blank")) LMWebHost::sharedInstance()->openNewWeb(*url);
}

void LMTabHost::addStarterTab() {
    auto webHost = LMWebHost::sharedInstance();
    // With a normal tab present the web host opens the page by itself. The steps below build the
    // first tab by hand, because it must also be made unclosable.
    if (!getTabItems(false).empty()) {
        webHost->openNewStarterWeb();
        return;
    }
    platform::URL url = LMWebHost::starterPageUrl();
    auto web = webHost->newWebForUrl(url);
    bool incognito = incognitoNow();
    // The web and the tab must carry the same mode, and before addTab, which files the tab in a
    // visit chain by that flag.
    web->setIncognito(incognito);
    auto item = LMTabItem::initWithWebID(web->ID());
    item->setIncognito(incognito);
    addTab(item, false);
    // Comes after addTab, whose notifyTabsChanged sets the same flag on the first normal tab and
    // could overwrite an earlier value.
    item->setCanBeClosed(false);
    showTab(item);
    // Loading starts only once the tab is in the strip and shown.
    web->loadUrl(url);
    web->markAsStarterPage();
}

void LMTabHost::addIncognitoBlankTab() { LMWebHost::sharedInstance()->openIncognitoBlankWeb(); }

// ---------------------------------------------------------------- showing and closing

void LMTabHost::showTab(const std::shared_ptr<LMTabItem>& item, bool relayout) {
    if (!item) return;
    // Done even when the page turns out to be visible already, in which case _showTab returns
    // without further effect.
    moveVisitedToHead(item);
    // The page gets the tab's mode before anything is loaded into it, and the tab gets the web ID
    // that _showTab requires. A tab without a URL still gets a page, but nothing is loaded.
    if (!item->webID()) {
        // A restored tab gets its page when it is first shown.
        auto webHost = LMWebHost::sharedInstance();
        auto web = webHost->newWebForUrl(item->url());
        web->setIncognito(item->incognito());
        item->setWebID(web->ID());
        if (item->url()) {
            LMNSURL restored(*item->url());
            restored.setSource(5);
            web->loadUrl(restored);
        }
    }
    _showTab(item, relayout);
}

// Switches the visible page and brings the selection, strip, surrounding bars, saved list and
// badge in line with it. It returns early for a tab without a page or one already visible, so none
// of that is repeated.
void LMTabHost::_showTab(const std::shared_ptr<LMTabItem>& item, bool relayout) {
    if (!item || !item->webID()) return;
    auto webHost = LMWebHost::sharedInstance();
    auto web = webHost->webWithID(*item->webID());
    auto visible = webHost->visibleWeb();
    if (!web || web == visible) return;
    // Must be looked up before showWeb, after which the visible page is the new one.
    auto previous = visible ? itemWithID(visible->ID()) : nullptr;
    webHost->showWeb(web);
    item->setSelected(true);
    // Only a tab of the same mode loses its selection. Each mode thus remembers its selected tab,
    // which the mode-change handler shows on return.
    if (previous && previous != item && previous->incognito() == item->incognito()) previous->setSelected(false);
    if (_tabContainer) _tabContainer->onItemShown(item, relayout);
    updateTabLayout(web);
    serializeAllTabs();
    // Showing the tab counts as having seen what its badge announced.
    item->setBadge(0);
}

// Removes a tab and its page and, if it was selected, shows another one. The successor is found
// and shown while the tab is still in the strip, since leftTab and rightTab need its place there.
void LMTabHost::closeTab(const std::shared_ptr<LMTabItem>& item, bool canBeRecovered, bool withAdd) {
    if (!item) return;
    // Unlinked first, so that under rule 2 the front of the chain is the tab visited before this
    // one and not the closing tab itself.
    removeVisited(item);
    auto webHost = LMWebHost::sharedInstance();
    auto web = item->webID() ? webHost->webWithID(*item->webID()) : nullptr;
    bool wasSelected = item->selected();
    bool shownOther = false;
    if (wasSelected) {
        std::shared_ptr<LMTabItem> next;
        // With A, B, C in the strip and B closing, rule 0 shows A and rule 1 shows C. At the end
        // of the strip the other side is tried: closing A under rule 0 shows B. Rule 2 goes by the
        // visit chain.
        switch (rule(kTabBecomeActiveRule)) {
            case 0:
                next = leftTab(item);
                if (!next) next = rightTab(item);
                break;
            case 1:
                next = rightTab(item);
                if (!next) next = leftTab(item);
                break;
            case 2: {
                auto order = visitedOrder(item->incognito());
                if (!order.empty()) next = order.front();
                break;
            }
            default:
                break;
        }
        if (next) {
            showTab(next);
            shownOther = true;
        }
    }
    // The stack takes its reference before the strip gives the tab up.
    if (canBeRecovered) pushToRecoverStack(item);
    if (_tabContainer) _tabContainer->removeItem(item);
    if (web) webHost->removeWeb(web);
    serializeAllTabs();
    notifyTabsChanged();
    if (withAdd) {
        // Nothing took over, as when the last tab of a mode closes. In private mode the closed
        // private tabs are forgotten and the browser returns to normal mode, whose change handler
        // picks the tab to show; in normal mode a starter tab fills the strip.
        if (wasSelected && !shownOther) {
            if (incognitoNow()) {
                _closedIncognitoTabsStack.clear();
                LMIncognitoManager::sharedInstance()->setIncognito(false);
            } else {
                addStarterTab();
            }
        }
        postStackChanged();
    }
}

// Empties both modes without choosing successors on the way, so no tab is shown only to be closed
// next.
void LMTabHost::closeAllTabs() {
    for (auto* head : {&_visitedList, &_visitedIncognitoList})
        while (*head) *head = std::move((*head)->next);
    auto webHost = LMWebHost::sharedInstance();
    for (bool incognito : {true, false}) {
        // getTabItems returns a copy of the list, so removing tabs from the strip does not disturb
        // the loop.
        for (const auto& item : getTabItems(incognito)) {
            pushToRecoverStack(item);
            if (_tabContainer) _tabContainer->removeItem(item);
            if (item->webID())
                if (auto web = webHost->webWithID(*item->webID())) webHost->removeWeb(web);
        }
    }
    // Drops the private tabs just pushed along with older ones, so only normal tabs can be
    // reopened afterwards.
    _closedIncognitoTabsStack.clear();
    postStackChanged();
    // Announced also from normal mode: the handlers (this one adds the starter tab) run for every listener.
    LMIncognitoManager::sharedInstance()->setIncognito(false);
    serializeAllTabs();
}

// Keeps a closed tab for reopening unless it has no URL, is a new-tab page of either mode, or uses
// the "movie" or "reader" scheme. The stack is chosen by the tab's own mode, not by the current
// one.
void LMTabHost::pushToRecoverStack(const std::shared_ptr<LMTabItem>& item) {
    const auto& url = item->url();
    if (!url) return;
    std::string host = lowerHost(url);
    std::string scheme = platform::asciiLower(url->scheme());
    if (endsWith(host, "newtab") || endsWith(host, "newincognitotab") || scheme == "movie" || scheme == "reader") return;
    stack(item->incognito()).push(item);
}

// Opens the URL of the tab closed last in the current mode as a new page; the old tab object
// itself is not put back.
void LMTabHost::revertLastClosedTab() {
    auto item = stack(incognitoNow()).pop();
    if (item && item->url()) LMWebHost::sharedInstance()->openNewWeb(*item->url());
    postStackChanged();
}

void LMTabHost::revertClosedTabByIndex(int index) {
    auto& s = stack(incognitoNow());
    if (index >= 0)
        if (auto item = s.objectAtIndex(static_cast<std::size_t>(index))) {
            s.removeObjectAtIndex(static_cast<std::size_t>(index));
            if (item->url()) LMWebHost::sharedInstance()->openNewWeb(*item->url());
        }
    postStackChanged();
}

std::shared_ptr<LMTabItem> LMTabHost::closedTabItemByIndex(int index) const {
    const auto& s = incognitoNow() ? _closedIncognitoTabsStack : _closedTabsStack;
    // A negative index is caught before the cast, which would turn -1 into the largest size_t.
    return index < 0 ? nullptr : s.objectAtIndex(static_cast<std::size_t>(index));
}

unsigned LMTabHost::tabRecoverStackCount(bool incognito) const {
    return static_cast<unsigned>((incognito ? _closedIncognitoTabsStack : _closedTabsStack).count());
}

void LMTabHost::purgeAllClosedTabsStack() {
    _closedTabsStack.clear();
    _closedIncognitoTabsStack.clear();
    postStackChanged();
}

void LMTabHost::postStackChanged() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(_LMTabHostTabRecoverStackChangedNotification,
                                                                        shared_from_this());
}

// Decides whether the first normal tab may be closed, then announces the change. Nothing is posted
// while there are no normal tabs, even if private ones changed.
void LMTabHost::notifyTabsChanged() {
    auto normal = getTabItems(false);
    if (normal.empty()) return;
    if (normal.size() == 1 && endsWith(lowerHost(normal[0]->url()), "newtab")) {
        normal[0]->setCanBeClosed(false);
    } else {
        normal[0]->setCanBeClosed(true);
        // A lone new-tab page was unclosable, and a tab inserted before it pushes it to index 1,
        // so with exactly two tabs the second must be released as well.
        if (normal.size() == 2) normal[1]->setCanBeClosed(true);
    }
    platform::NotificationCenter::defaultCenter()->postNotificationName(LMPluginsTabChangedNotification,
                                                                        shared_from_this());
}

// ---------------------------------------------------------------- queries

std::shared_ptr<LMTabItem> LMTabHost::currentTabItem() const {
    // Yields null when no page is visible or when the visible page has no tab in the strip.
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    return web ? itemWithID(web->ID()) : nullptr;
}

std::shared_ptr<LMTabItem> LMTabHost::itemWithID(const std::string& id) const {
    return _tabContainer ? _tabContainer->itemWithID(id) : nullptr;
}

std::shared_ptr<LMTabItem> LMTabHost::itemWithUrl(const std::optional<platform::URL>& url) const {
    if (!url) return nullptr;
    // Normal tabs are searched first, so a normal tab wins when both modes have the same page
    // open.
    for (bool incognito : {false, true})
        for (const auto& item : getTabItems(incognito))
            if (item->url() && LMWebHelper::isUrlSameAsUrl(item->url(), url)) return item;
    return nullptr;
}

std::vector<std::shared_ptr<LMTabItem>> LMTabHost::getTabItems(bool incognito) const {
    return _tabContainer ? _tabContainer->getTabItems(incognito) : std::vector<std::shared_ptr<LMTabItem>>{};
}

std::shared_ptr<LMTabItem> LMTabHost::firstTab(bool incognito) const {
    auto items = getTabItems(incognito);
    return items.empty() ? nullptr : items.front();
}

std::shared_ptr<LMTabItem> LMTabHost::lastTab(bool incognito) const {
    auto items = getTabItems(incognito);
    return items.empty() ? nullptr : items.back();
}

std::shared_ptr<LMTabItem> LMTabHost::leftTab(const std::shared_ptr<LMTabItem>& item) const {
    return _tabContainer ? _tabContainer->leftTab(item) : nullptr;
}

std::shared_ptr<LMTabItem> LMTabHost::rightTab(const std::shared_ptr<LMTabItem>& item) const {
    return _tabContainer ? _tabContainer->rightTab(item) : nullptr;
}

bool LMTabHost::haveIncognitoTabs() const { return !getTabItems(true).empty(); }

void LMTabHost::updateTabWithBadge(const std::string& webID, unsigned count, bool isDelta) {
    auto item = itemWithID(webID);
    // The current tab gets no badge, since its page is already in view.
    if (!item || item == currentTabItem()) return;
    // With a badge of 2 and a count of 3, a delta gives 5 and a plain update gives 3.
    item->setBadge(isDelta ? item->badge() + count : count);
}

// ---------------------------------------------------------------- persistence

std::string LMTabHost::tabItemsPath() { return LMHelper::sharedInstance()->hiddenCachePath() + "/" + kTabItemsFileName; }

void LMTabHost::serializeAllTabs() {
    // Requests within the delay merge into one save. None is lost, because the tab list is read
    // when the save runs and not when it is asked for.
    if (_pendingSerialization) return;
    _pendingSerialization = true;
    std::weak_ptr<LMTabHost> weak = weak_from_this();
    platform::RunLoop::main().postAfter(1.0, [weak] {
        if (auto self = weak.lock()) self->_serializeAllTabs();
    });
}

void LMTabHost::serializePendingTabs() {
    if (!_pendingSerialization) return;
    // Resetting the time gets the save past the throttle, even if the last one was made in this
    // same second. The delayed task remains posted and saves again when it runs.
    _lastSerializationTime = 0;
    _serializeAllTabs();
}

void LMTabHost::_serializeAllTabs() {
    auto now = static_cast<std::int64_t>(platform::WallClock::now().timeIntervalSince1970());
    // Cleared before the throttle test, otherwise the repeated request below would see a pending
    // save and return without posting one.
    _pendingSerialization = false;
    // Throttled within the second of the last save; a wall clock set back counts as a second passed, or
    // the saves would stop until the clock caught up again.
    if (now >= _lastSerializationTime && now - _lastSerializationTime < 1) {
        // Asked again, so the latest change is still written.
        serializeAllTabs();
        return;
    }
    // The entries are made here on the main thread; the queue only writes them.
    platform::Value::Array entries;
    // Only normal tabs are saved, so private ones leave no trace in this file; tabs without a
    // usable URL and new-tab pages are passed over.
    for (const auto& item : getTabItems(false)) {
        const auto& url = item->url();
        if (!url || url->absoluteString().empty() || endsWith(lowerHost(url), "newtab")) continue;
        if (auto entry = item->serialize()) entries.emplace_back(std::move(*entry));
    }
    _lastSerializationTime = now;
    ++_writeCount;
    std::string path = tabItemsPath();
    LMQueueServer::sharedInstance()->addOperationWithBlock(
        [entries = std::move(entries), path] {
            if (!platform::PropertyList::writeFile(platform::Value(entries), path))
                platform::log::warn("LMTabHost: cannot write {}", path);
        },
        LMQueuePriorityNormal);
}

std::optional<platform::Value::Array> LMTabHost::loadLastStartUpTabs() {
    // Cleared first, so a missing file or one that is not an array yields nullopt and not an
    // earlier result.
    _lastStartUpTabs.reset();
    if (auto value = platform::PropertyList::readFile(tabItemsPath()); value && value->isArray())
        _lastStartUpTabs = *value->arrayValue();
    return _lastStartUpTabs;
}

// Acts on the list that loadLastStartUpTabs has read, which must therefore run first. Rule 7
// restores at once; rule 6 opens a starter tab and offers the restore in a bar; the value 8 stored
// by tipBarOnClose does neither.
bool LMTabHost::restoreTabs() {
    switch (rule(kTabRestoreRule)) {
        case 7:
            _restoreNormalTabs();
            break;
        case 6:
            if (_lastStartUpTabs && !_lastStartUpTabs->empty()) {
                addStarterTab();
                // The bar is laid over the visible view, so the starter tab has to be opened
                // before this lookup.
                auto viewHost = LMViewHost::sharedInstance();
                if (auto visible = viewHost->visibleView()) {
                    auto bar = LMTabRestoreTipBar::create(platform::Rect(0, 0, visible->bounds().width(), 40));
                    bar->setAutoresizingMask(platform::FlexibleWidth);
                    bar->setDelegate(std::static_pointer_cast<LMTabRestoreTipBarDelegate>(shared_from_this()));
                    _tipBar = bar;
                    visible->addSubview(_tipBar);
                }
            }
            break;
        default:
            break;
    }
    return false;
}

bool LMTabHost::_restoreNormalTabs() {
    bool incognito = incognitoNow();
    bool result = false;
    // Without saved tabs, normal mode gets a starter tab and private mode gets none; the first
    // normal tab, if there is one, is then shown.
    if (!_lastStartUpTabs || _lastStartUpTabs->empty()) {
        if (!incognito) {
            addStarterTab();
            result = true;
        }
        if (auto first = firstTab(false)) showTab(first);
        return result;
    }
    bool openedSelected = false;
    for (const platform::Value& entry : *_lastStartUpTabs) {
        auto item = LMTabItem::initWithWebID(std::nullopt);
        item->deSerialize(entry);
        // Only the first selected entry is opened with a page. The others join the strip without a
        // web ID and get their page in showTab. From A, B (selected), C, D (selected), B is opened
        // and A, C and D wait, with D deselected so that one selection remains.
        if (incognito || !item->selected() || openedSelected) {
            item->setSelected(false);
            addTabToLast(item, false);
            continue;
        }
        if (!item->url()) continue;
        LMNSURL restored(*item->url());
        restored.setSource(5);
        auto web = LMWebHost::sharedInstance()->openNewWeb(restored, true);
        web->setIncognito(false);
        // Shows the saved title on the new tab; the temporary item is used only for its URL and
        // title.
        if (auto tab = itemWithID(web->ID())) tab->setTitle(item->title());
        openedSelected = true;
    }
    if (!openedSelected)
        if (auto first = firstTab(false)) showTab(first);
    return true;
}

// ---------------------------------------------------------------- other

void LMTabHost::updateTabLayout(const std::shared_ptr<LMWeb>& web) {
    // A plug-in view over the page (start page, reader, movies) decides what shows around it; plain pages
    // show everything, and the path menu as the host says.
    auto bridge = LMPluginBridge::sharedInstance();
    // The accessory view is cast across to the plug-in interface; a view without it, or no view at
    // all, gives null and so the defaults for plain pages.
    auto* plugin = web && web->webView()
                       ? dynamic_cast<LMViewPluginProtocol*>(web->webView()->accessoryView().get())
                       : nullptr;
    const bool tabbar = plugin ? plugin->shouldShowTabbar() : true;
    const bool toolbar = plugin ? plugin->shouldShowToolbar() : true;
    const bool pathShow = plugin ? plugin->shouldEnablePathShow() : true;
    const bool pathMenu = plugin ? plugin->shouldShowPathMenu() : bridge->shouldShowPathMenu();
    auto controller = LMViewController::sharedInstance();
    // Set even when unchanged: each setting posts the full-screen state, which the path menu follows before
    // it is told below whether to show.
    controller->setTabbarHidden(!tabbar);
    controller->setFullScreenEnable(pathShow);
    controller->setToolbarHidden(!toolbar);
    bridge->mainviewSetPathShowEnable(pathShow);
    bridge->mainviewSetPathMenuHidden(!pathMenu);
}

// A page load ends the offer to restore, so the bar goes away.
void LMTabHost::onWebLoadUrl() { dismissTipBar(); }

void LMTabHost::dismissTipBar() {
    if (!_tipBar) return;
    _tipBar->removeFromSuperview();
    _tipBar.reset();
}

void LMTabHost::tipBarOnRestore(bool neverRemind) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (neverRemind) {
        // Stored as rule 7, so the next start restores the tabs without asking.
        defaults->setInteger(7, kTabRestoreRule);
        defaults->synchronize();
    }
    dismissTipBar();
    // The tab open under the bar makes way for the saved ones. It is not kept for reopening, and
    // withAdd is false so that closing the last tab does not create a starter tab just before the
    // restore.
    if (auto current = currentTabItem()) closeTab(current, false, false);
    _restoreNormalTabs();
}

void LMTabHost::tipBarOnClose(bool neverRemind) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (neverRemind) {
        // Stored as 8, a value restoreTabs has no case for, so the bar is not offered at the next
        // start.
        defaults->setInteger(8, kTabRestoreRule);
        defaults->synchronize();
    }
    dismissTipBar();
}

// Shows the tab that was selected when the mode was last left, or else the first one. Normal mode
// is never left empty: it gets a starter tab. Private mode without tabs shows nothing from here.
void LMTabHost::onLMPrivacyModeChangedNotification() {
    bool incognito = incognitoNow();
    if (incognito || !getTabItems(false).empty()) {
        std::shared_ptr<LMTabItem> show = _tabContainer ? _tabContainer->selectedItem(incognito) : nullptr;
        if (!show) show = firstTab(incognito);
        if (show) showTab(show);
    }
    if (!incognito && getTabItems(false).empty()) addStarterTab();
}

}  // namespace browser
