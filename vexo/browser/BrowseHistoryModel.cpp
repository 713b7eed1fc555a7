/*
 * Loads the stored visits once and keeps them as shared items in a full list and in lists by day.
 * An item sits in the full list and in one day list, so adding and removing have to touch both.
 * The day lists are rebuilt only by the reset methods, the first time from the constructor. The
 * index-based calls work on whichever list setListType selected.
 */
#include "vexo/browser/BrowseHistoryModel.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/foundation/Singletons.h"

namespace vexo {

namespace {

const platform::log::Logger kLog("history");

// Compares pointers, not addresses or titles, and does nothing when the list does not hold the
// item.
void erase(BrowseHistoryModel::List& list, const BrowseHistoryModel::ItemPtr& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

}  // namespace

std::shared_ptr<BrowseHistoryModel> BrowseHistoryModel::sharedBrowseHistoryModel() {
    return platform::Singletons::get<BrowseHistoryModel>();
}

BrowseHistoryModel::BrowseHistoryModel() {
    // Loading comes first because the day lists are split from _listAll. _currentDate is still all
    // zero here, so a real date differs from it and the first split takes place.
    _listAll =
        platform::PersistentObject::allObjects<BrowseHistoryItem>(SQLiteVisitHistoryObeject::database());
    resetItemByCurrentDate();
}

void BrowseHistoryModel::resetItemByCurrentDate() {
    const CalendarDay today = CalendarDay::today();
    if (today != _currentDate) resetItemByYear(today.year, today.month, today.day);
}

void BrowseHistoryModel::resetItemByYear(int year, int month, int day) {
    _currentDate = {year, month, day};
    _listToday.clear();
    _listYestody.clear();
    _listBeforeYestoday.clear();
    _listEvenBefore.clear();
    // Days are counted back within the month only: on the 1st nothing is yesterday, and on the 1st and
    // 2nd nothing is the day before yesterday; those entries count as earlier.
    for (const auto& item : _listAll) {
        // On the 15th, day 14 is yesterday and day 13 the day before. On the 1st, day - 1 is 0,
        // which matches no calendar day.
        const bool sameMonth = item->visitYear() == year && item->visitMonth() == month;
        if (sameMonth && item->visitDay() == day)
            _listToday.push_back(item);
        else if (sameMonth && item->visitDay() == day - 1)
            _listYestody.push_back(item);
        else if (sameMonth && item->visitDay() == day - 2)
            _listBeforeYestoday.push_back(item);
        else
            _listEvenBefore.push_back(item);
    }
}

bool BrowseHistoryModel::urlExists(const std::string& url) const {
    return std::any_of(_listAll.begin(), _listAll.end(),
                       [&](const ItemPtr& item) { return item->url() == url; });
}

void BrowseHistoryModel::addItemWithName(const std::optional<std::string>& name,
                                         const std::optional<std::string>& url) {
    // An absent address passes this test and is turned away by itemWithName, which then returns
    // null.
    if (url && urlExists(*url)) return;
    auto item = BrowseHistoryItem::itemWithName(name, url);
    if (!item) return;
    _listAll.push_back(item);
    _listToday.push_back(item);
    if (!item->save()) kLog.error("cannot store the visit of {}; it stays in memory", item->url());
}

BrowseHistoryModel::List& BrowseHistoryModel::currentList() {
    switch (_listType) {
        case 1:
            return _listToday;
        case 2:
            return _listYestody;
        case 3:
            return _listBeforeYestoday;
        case 4:
            return _listEvenBefore;
        default:
            return _listAll;
    }
}

void BrowseHistoryModel::setListType(int type) { _listType = type; }

long BrowseHistoryModel::count() const { return static_cast<long>(currentList().size()); }

BrowseHistoryModel::ItemPtr BrowseHistoryModel::itemAtIndex(long index) const {
    const List& list = currentList();
    if (index < 0 || index >= static_cast<long>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)];
}

void BrowseHistoryModel::removeItemAtIndex(long index) {
    // The local pointer stays the same while removeItem erases from the lists; a reference to a
    // list element would name another item after the first erase.
    if (auto item = itemAtIndex(index)) removeItem(item);
}

void BrowseHistoryModel::removeItem(const ItemPtr& item) {
    if (!item) return;
    // An entry that was never stored skips the database. A failed delete is logged and the entry
    // still leaves memory, so it comes back at the next load.
    if (item->existsInDatabase() && !item->deleteObject())
        kLog.error("cannot delete the visit of {} from the database", item->url());
    erase(_listAll, item);
    erase(_listToday, item);
    erase(_listYestody, item);
    erase(_listBeforeYestoday, item);
    erase(_listEvenBefore, item);
}

void BrowseHistoryModel::save() {
    for (const auto& item : _listAll)
        if (!item->save()) kLog.error("cannot store the visit of {}", item->url());
}

// Looks through all entries whatever list is selected, and compares the address, not the title.
// The result is a new list that shares its items with the model.
BrowseHistoryModel::List BrowseHistoryModel::filterWithString(const std::optional<std::string>& text) const {
    if (!text || text->empty()) return _listAll;
    List result;
    for (const auto& item : _listAll)
        if (item->url().find(*text) != std::string::npos) result.push_back(item);
    return result;
}

}  // namespace vexo
