/*
 * Declares the single host through which tabs are added, shown, closed, reopened and saved,
 * together with the chain node and rule keys it uses. The tab lists live in the container, so
 * setTabContainer has to come before tabs are added; without a container the list queries come
 * back empty. At start, loadLastStartUpTabs must run before restoreTabs, which works on the list
 * it keeps. Public calls change the strip and the visit chains, and the private helpers announce
 * the result by notification.
 */
#pragma once
// The tab model: the tabs of both browsing modes (held in order by the strip), the order of recent visits
// per mode, the stacks of closed tabs that can be reopened, the three tab rules, and the saved list of
// normal tabs ("LMTabItems.plist" in the hidden cache folder) from which the tabs come back at start.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/shell/LMStack.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMTabRestoreTipBar.h"
#include "platform/base/Value.h"

namespace browser {

class LMTabContainer;
class LMWeb;

// Values used: 3 before the current tab, 4 after it, 5 at the end.
inline constexpr const char* kTabNewtabRule = "kTabNewtabRule";
// Which tab follows a closed selected one: 0 left neighbour, 1 right neighbour, 2 the most
// recently visited.
inline constexpr const char* kTabBecomeActiveRule = "kTabBecomeActiveRule";
// What happens to the saved tabs at start: 7 restores them, 6 asks in a bar, 8 is stored when the
// bar is closed for good.
inline constexpr const char* kTabRestoreRule = "kTabRestoreRule";
inline constexpr const char* _LMTabHostTabRecoverStackChangedNotification =
    "_LMTabHostTabRecoverStackChangedNotification";
inline constexpr const char* LMPluginsTabChangedNotification = "LMPluginsTabChangedNotification";
inline constexpr const char* kTabItemsFileName = "LMTabItems.plist";

// One node of a mode's chain of visits, most recent first.
struct LMTabVisitedItem {
    // Weak, so the chain does not keep a closed tab alive.
    std::weak_ptr<LMTabItem> item;
    // Owns the rest of the chain, so a node being moved must first hand over its tail.
    std::unique_ptr<LMTabVisitedItem> next;
};

class LMTabHost : public LMTabItemDelegate,
                  public LMTabRestoreTipBarDelegate,
                  public std::enable_shared_from_this<LMTabHost> {
public:
    static std::shared_ptr<LMTabHost> sharedInstance();
    LMTabHost();
    ~LMTabHost() override;

    // ---- adding ----
    void addTab(const std::shared_ptr<LMTabItem>& item, bool animated);
    void addTabToLast(const std::shared_ptr<LMTabItem>& item, bool animated);
    void insertTabBeforeCurrentItem(const std::shared_ptr<LMTabItem>& item, bool animated);
    void insertTabAfterCurrentItem(const std::shared_ptr<LMTabItem>& item, bool animated);
    void insertTabBeforeItem(const std::shared_ptr<LMTabItem>& item, const std::shared_ptr<LMTabItem>& reference,
                             bool animated);
    void insertTabAfterItem(const std::shared_ptr<LMTabItem>& item, const std::shared_ptr<LMTabItem>& reference,
                            bool animated);
    void addBlankTab();
    void addStarterTab();
    void addIncognitoBlankTab();

    // ---- showing and closing ----
    void showTab(const std::shared_ptr<LMTabItem>& item, bool relayout = true);
    // The second half of showTab, for a tab that already has a page; without one it does nothing.
    void _showTab(const std::shared_ptr<LMTabItem>& item, bool relayout = true);
    // canBeRecovered offers the tab to the reopen stack. withAdd lets a starter tab or the return
    // to normal mode follow when no other tab took over, and announces the reopen stack.
    void closeTab(const std::shared_ptr<LMTabItem>& item, bool canBeRecovered = true, bool withAdd = true);
    void closeAllTabs();
    void LMTabItemShowTab(const std::shared_ptr<LMTabItem>& item) override { showTab(item); }
    void LMTabItemCloseTab(const std::shared_ptr<LMTabItem>& item) override { closeTab(item); }

    // ---- reopening ----
    void revertLastClosedTab();
    void revertClosedTabByIndex(int index);
    // Only looks, leaving the tab on the current mode's stack; a negative index gives null.
    std::shared_ptr<LMTabItem> closedTabItemByIndex(int index) const;
    unsigned tabRecoverStackCount(bool incognito) const;
    void purgeAllClosedTabsStack();

    // ---- queries ----
    std::shared_ptr<LMTabItem> currentTabItem() const;
    std::shared_ptr<LMTabItem> itemWithID(const std::string& id) const;
    std::shared_ptr<LMTabItem> itemWithUrl(const std::optional<platform::URL>& url) const;
    std::vector<std::shared_ptr<LMTabItem>> getTabItems(bool incognito) const;
    std::shared_ptr<LMTabItem> firstTab(bool incognito) const;
    std::shared_ptr<LMTabItem> lastTab(bool incognito) const;
    std::shared_ptr<LMTabItem> leftTab(const std::shared_ptr<LMTabItem>& item) const;
    std::shared_ptr<LMTabItem> rightTab(const std::shared_ptr<LMTabItem>& item) const;
    bool haveIncognitoTabs() const;
    // The tabs of a mode's visit chain, most recent first.
    std::vector<std::shared_ptr<LMTabItem>> visitedOrder(bool incognito) const;

    // ---- badges ----
    void updateTabWithBadge(const std::string& webID, unsigned count, bool isDelta);

    // ---- persistence ----
    void serializeAllTabs();
    // A serialization still waiting for its turn is queued for writing now (the application leaves).
    void serializePendingTabs();
    std::optional<platform::Value::Array> loadLastStartUpTabs();
    bool restoreTabs();
    static std::string tabItemsPath();
    bool pendingSerialization() const { return _pendingSerialization; }
    // Counts the saves handed to the queue, whether or not the file could be written.
    int writeCount() const { return _writeCount; }

    // ---- other ----
    void updateTabLayout(const std::shared_ptr<LMWeb>& web);
    void onWebLoadUrl();
    void dismissTipBar();
    bool isTipBarShown() const { return _tipBar != nullptr; }
    void tipBarOnRestore(bool neverRemind);
    void tipBarOnClose(bool neverRemind);
    // The bar's callbacks forward to the overloads without a bar, since at most one bar is
    // tracked.
    void tipBarOnRestore(LMTabRestoreTipBar&, bool neverRemind) override { tipBarOnRestore(neverRemind); }
    void tipBarOnClose(LMTabRestoreTipBar&, bool neverRemind) override { tipBarOnClose(neverRemind); }
    const std::shared_ptr<LMTabContainer>& tabContainer() const { return _tabContainer; }
    void setTabContainer(std::shared_ptr<LMTabContainer> container) { _tabContainer = std::move(container); }
    void loadTabActivationRule();
    void onLMPrivacyModeChangedNotification();
    const LMStack<LMTabItem>& closedTabsStack() const { return _closedTabsStack; }
    const LMStack<LMTabItem>& closedIncognitoTabsStack() const { return _closedIncognitoTabsStack; }

private:
    void _serializeAllTabs();
    bool _restoreNormalTabs();
    void pushToRecoverStack(const std::shared_ptr<LMTabItem>& item);
    void notifyTabsChanged();
    void postStackChanged();
    void addVisited(const std::shared_ptr<LMTabItem>& item);
    void moveVisitedToHead(const std::shared_ptr<LMTabItem>& item);
    void removeVisited(const std::shared_ptr<LMTabItem>& item);
    // Returns the owning pointer by reference, so callers can replace the head itself.
    std::unique_ptr<LMTabVisitedItem>& chain(bool incognito) { return incognito ? _visitedIncognitoList : _visitedList; }
    void recordStatistics();
    LMStack<LMTabItem>& stack(bool incognito) {
        return incognito ? _closedIncognitoTabsStack : _closedTabsStack;
    }

    // These hold strong references: a closed tab lives on here after leaving the strip. The
    // private stack is emptied when closing the last private tab ends private mode.
    LMStack<LMTabItem> _closedTabsStack, _closedIncognitoTabsStack;
    std::unique_ptr<LMTabVisitedItem> _visitedList, _visitedIncognitoList;
    std::shared_ptr<LMTabContainer> _tabContainer;
    // Null while no bar is shown; isTipBarShown relies on that.
    std::shared_ptr<platform::View> _tipBar;
    // Kept after the start because the bar may ask for the restore later, when the file may
    // already hold newer tabs.
    std::optional<platform::Value::Array> _lastStartUpTabs;
    // Whole seconds since 1970; 0 lets the next save through the throttle.
    std::int64_t _lastSerializationTime = 0;
    // True from a save request until the save runs, which merges the requests in between.
    bool _pendingSerialization = false;
    int _writeCount = 0;
    // The waiting statistics task, or 0 before the first is posted.
    std::uint64_t _statisticsTask = 0;
};

}  // namespace browser
