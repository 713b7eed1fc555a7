/*
 * Makes visit entries dated today and describes their stored values to the persistence layer.
 * itemWithName binds a new entry to the visit-history database but does not save it; that is left
 * to the caller. storedProperties pairs each value with a getter and a setter, through which it
 * passes to and from the database.
 */
#include "vexo/browser/BrowseHistoryItem.h"

#include <cstdio>

#include "platform/base/DateFormatter.h"
#include "platform/foundation/WallClock.h"

namespace vexo {

namespace {

using platform::PersistentObject;
using platform::StoredValue;

// A value that yields no text reads as an empty string.
std::string textFrom(const StoredValue& value) { return platform::storedText(value).value_or(""); }

int integerFrom(const StoredValue& value) { return static_cast<int>(platform::storedInteger(value)); }

// The casts are unchecked, so these properties must be used only with objects that really are
// BrowseHistoryItem.
template <class Get, class Set>
PersistentObject::Property textProperty(const char* name, Get get, Set set) {
    return {name, PersistentObject::Kind::Text,
            [get](const PersistentObject& o) -> StoredValue {
                return get(static_cast<const BrowseHistoryItem&>(o));
            },
            [set](PersistentObject& o, const StoredValue& v) {
                set(static_cast<BrowseHistoryItem&>(o), textFrom(v));
            }};
}

template <class Get, class Set>
PersistentObject::Property integerProperty(const char* name, Get get, Set set) {
    return {name, PersistentObject::Kind::Integer,
            [get](const PersistentObject& o) -> StoredValue {
                // Widened to 64 bits for storage; integerFrom narrows it to int again when it is
                // read back.
                return static_cast<std::int64_t>(get(static_cast<const BrowseHistoryItem&>(o)));
            },
            [set](PersistentObject& o, const StoredValue& v) {
                set(static_cast<BrowseHistoryItem&>(o), integerFrom(v));
            }};
}

}  // namespace

// Formats the current time and parses the text back into numbers, so a padded month of 03 becomes
// 3. If fewer than three numbers are read, a fresh all-zero day is returned instead of the partly
// filled one.
CalendarDay CalendarDay::today() {
    const std::string text =
        platform::WallClock::formatter("yyyy-MM-dd").stringFromDate(platform::WallClock::now());
    CalendarDay day;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &day.year, &day.month, &day.day) != 3) return {};
    return day;
}

std::shared_ptr<BrowseHistoryItem> BrowseHistoryItem::itemWithName(const std::optional<std::string>& name,
                                                                   const std::optional<std::string>& url) {
    if (!name || !url || url->empty()) return nullptr;
    auto item = std::make_shared<BrowseHistoryItem>();
    item->setStore(database());
    item->_name = name->empty() ? *url : *name;
    item->_url = *url;
    const CalendarDay today = CalendarDay::today();
    item->_visitYear = today.year;
    item->_visitMonth = today.month;
    item->_visitDay = today.day;
    return item;
}

// The name strings belong to the stored form, so changing one would part it from values already
// saved.
std::vector<PersistentObject::Property> BrowseHistoryItem::storedProperties() const {
    return {
        textProperty(
            "name", [](const BrowseHistoryItem& i) { return i._name; },
            [](BrowseHistoryItem& i, std::string v) { i._name = std::move(v); }),
        textProperty(
            "url", [](const BrowseHistoryItem& i) { return i._url; },
            [](BrowseHistoryItem& i, std::string v) { i._url = std::move(v); }),
        integerProperty(
            "visitYear", [](const BrowseHistoryItem& i) { return i._visitYear; },
            [](BrowseHistoryItem& i, int v) { i._visitYear = v; }),
        integerProperty(
            "visitMonth", [](const BrowseHistoryItem& i) { return i._visitMonth; },
            [](BrowseHistoryItem& i, int v) { i._visitMonth = v; }),
        integerProperty(
            "visitDay", [](const BrowseHistoryItem& i) { return i._visitDay; },
            [](BrowseHistoryItem& i, int v) { i._visitDay = v; }),
    };
}

}  // namespace vexo
