#pragma once
// The visit history in memory: every stored entry in key order, split by the day of the first visit into
// today, yesterday, the day before yesterday and earlier, with one of the five lists selected as the
// current one. Entries are written to the database one by one as they are added or deleted; a database
// that cannot be written leaves them in memory.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/browser/BrowseHistoryItem.h"

namespace vexo {

class BrowseHistoryModel {
public:
    using ItemPtr = std::shared_ptr<BrowseHistoryItem>;
    using List = std::vector<ItemPtr>;

    // The one instance, loaded from the database on first use (reset with the singletons).
    static std::shared_ptr<BrowseHistoryModel> sharedBrowseHistoryModel();
    BrowseHistoryModel();

    // Rebuilds the day lists when today differs from the date they were built for.
    void resetItemByCurrentDate();
    // Builds the day lists for the given date; yesterday and the day before are the two previous days of
    // the same month.
    void resetItemByYear(int year, int month, int day);

    // True when an entry has exactly this address.
    bool urlExists(const std::string& url) const;
    // Adds and saves an entry dated today unless the address is stored already (the stored entry keeps
    // its title and day) or no entry can be made of the arguments.
    void addItemWithName(const std::optional<std::string>& name, const std::optional<std::string>& url);

    // The current list.
    long count() const;
    ItemPtr itemAtIndex(long index) const;
    void removeItemAtIndex(long index);
    // Deletes the entry from the database and from every list that holds it.
    void removeItem(const ItemPtr& item);
    // Saves every entry.
    void save();
    // Every entry when the text is empty or absent, else those whose address contains it (case-sensitive).
    List filterWithString(const std::optional<std::string>& text) const;

    // 1 today, 2 yesterday, 3 the day before, 4 earlier, anything else all.
    int listType() const { return _listType; }
    void setListType(int type);

    const List& listAll() const { return _listAll; }
    const List& listToday() const { return _listToday; }
    const List& listYestody() const { return _listYestody; }
    const List& listBeforeYestoday() const { return _listBeforeYestoday; }
    const List& listEvenBefore() const { return _listEvenBefore; }
    CalendarDay currentDate() const { return _currentDate; }

private:
    List& currentList();
    const List& currentList() const { return const_cast<BrowseHistoryModel*>(this)->currentList(); }

    int _listType = 0;
    List _listAll, _listToday, _listYestody, _listBeforeYestoday, _listEvenBefore;
    CalendarDay _currentDate;
};

}  // namespace vexo
