/*
 * Converts history records and most-visited entries to and from dictionaries, and keeps the
 * figures by which most-visited entries are ranked. A visit either adds a record, which raises the
 * entry's rank, or only refreshes its details and times. Ranking reads the record count first,
 * then the age-based weights of the records, then the latest time. The end of today is passed in
 * by the caller, so entries compared with one another must be given the same value.
 */
#include "browser/tabs/LMHistoryItem.h"

#include <cmath>

namespace browser {

namespace {

// Unset oldest and latest times compare as 2001-01-01 00:00 UTC.
const platform::Date kReferenceDate(978307200.0);

// Empty text leaves its key out of the dictionary altogether.
void putText(platform::Value& dict, const char* key, const std::string& text) {
    if (!text.empty()) dict.set(key, text);
}

// Takes a stored date or a plain number, the number being on the same seconds scale as
// kReferenceDate; anything else counts as no date.
std::optional<platform::Date> readDate(const platform::Value& value) {
    if (auto date = value.date()) return date;
    if (value.isNumber()) return platform::Date(value.doubleValue());
    return std::nullopt;
}

}  // namespace

platform::Value LMHistoryItem::serialize() const {
    platform::Value dict = platform::Value::dictionary();
    if (date) dict.set("date", *date);
    putText(dict, "host", host);
    putText(dict, "title", title);
    putText(dict, "href", href);
    putText(dict, "domain", domain);
    dict.set("source", source);
    return dict;
}

bool LMHistoryItem::deserialize(const platform::Value& dictionary) {
    title = dictionary["title"].stringValue();
    date = readDate(dictionary["date"]);
    host = dictionary["host"].stringValue();
    href = dictionary["href"].stringValue();
    domain = dictionary["domain"].stringValue();
    source = dictionary["source"].intValue();
    visits = 1;
    return true;
}

// Whole seconds are compared and each limit belongs to the next band: 259199 seconds gives 50,
// 259200 gives 20. A visit later than `against` has a negative age and gives 100.
int MVRecordItem::weightAccordingToDate(const platform::Date& time, const platform::Date& against) {
    auto elapsed = static_cast<long long>(std::trunc(against.timeIntervalSinceDate(time)));
    if (elapsed < 86400) return 100;
    if (elapsed < 259200) return 50;
    if (elapsed < 604800) return 20;
    if (elapsed < 864000) return 10;
    if (elapsed < 2592000) return 5;
    if (elapsed < 5184000) return 1;
    return 0;
}

platform::Value LMMostVisitItem::serialize() const {
    platform::Value dict = platform::Value::dictionary();
    if (date) dict.set("date", *date);
    putText(dict, "host", host);
    dict.set("hidden", hidden);
    putText(dict, "title", title);
    putText(dict, "href", href);
    putText(dict, "domain", domain);
    dict.set("visits", visits);
    if (validDate) dict.set("valid_date", *validDate);
    if (oldestTime) dict.set("oldest_time", *oldestTime);
    if (latestTime) dict.set("latest_time", *latestTime);
    platform::Value records = platform::Value::array();
    for (const MVRecordItem& record : visitsHis)
        records.append(platform::Value::dictionary({{"time", record.time}, {"style", record.style}}));
    dict.set("visits_history", std::move(records));
    return dict;
}

bool LMMostVisitItem::deserialize(const platform::Value& dictionary) {
    // The base method sets visits to 1, so the stored count must be read after it.
    LMHistoryItem::deserialize(dictionary);
    visits = dictionary["visits"].intValue();
    hidden = dictionary["hidden"].boolValue();
    validDate = readDate(dictionary["valid_date"]);
    oldestTime = readDate(dictionary["oldest_time"]);
    latestTime = readDate(dictionary["latest_time"]);
    // Old records are dropped first, so reading into a used entry does not mix two histories. A
    // record without a readable time is skipped.
    visitsHis.clear();
    if (const auto* records = dictionary["visits_history"].arrayValue())
        for (const platform::Value& record : *records)
            if (auto time = readDate(record["time"]))
                visitsHis.push_back({*time, record["style"].intValue()});
    return true;
}

int LMMostVisitItem::computeWeight(const platform::Date& endOfToday) const {
    int weight = 0;
    for (const MVRecordItem& record : visitsHis)
        weight += MVRecordItem::weightAccordingToDate(record.time, endOfToday);
    return weight;
}

// The record count outranks weight: three records from last year come before two from today. With
// equal counts, one visit today and one two days earlier (100 + 50) beat two from five days ago
// (20 + 20).
int LMMostVisitItem::compare(const LMMostVisitItem& other, const platform::Date& endOfToday) const {
    if (visitsHis.size() != other.visitsHis.size()) return visitsHis.size() > other.visitsHis.size() ? -1 : 1;
    int mine = computeWeight(endOfToday), theirs = other.computeWeight(endOfToday);
    if (mine != theirs) return mine > theirs ? -1 : 1;
    platform::Date a = latestTime.value_or(kReferenceDate), b = other.latestTime.value_or(kReferenceDate);
    if (a != b) return a > b ? -1 : 1;
    return 0;
}

// With neither time set, a visit after 2001 passes the second test and fills both. With times on
// the 10th and 12th, a visit on the 15th moves the latest time, and one on the 11th changes
// nothing and returns false.
bool LMMostVisitItem::stretchTimes(const platform::Date& visit) {
    if (visit < oldestTime.value_or(kReferenceDate)) {
        oldestTime = visit;
        if (!latestTime) latestTime = visit;
        return true;
    }
    if (visit > latestTime.value_or(kReferenceDate)) {
        latestTime = visit;
        if (!oldestTime) oldestTime = visit;
        return true;
    }
    return false;
}

// An empty href marks a new entry, which takes over the item's details. Otherwise the address must
// match exactly, and an item of another address returns before any record is added.
void LMMostVisitItem::addDataFromMostUsedWebsite(const LMHistoryItem& item) {
    platform::Date visit = item.date.value_or(kReferenceDate);
    if (href.empty()) {
        date = item.date;
        host = item.host;
        domain = item.domain;
        href = item.href;
        oldestTime = latestTime = item.date;
        title = item.title.empty() ? item.host : item.title;
        ++visits;
        validDate = date;
        imageFilePath = item.imageFilePath;
        source = item.source;
    } else if (href != item.href) {
        return;
    } else {
        stretchTimes(visit);
        if (!validDate) validDate = item.date;
    }
    addRecordItemToVisitDictWithDate(visit, item.source);
}

// No visit record is added, so the entry's record count and weight stay as they were. An entry
// still without an address is left alone.
void LMMostVisitItem::updateMostUsedItemLatestTime(const LMHistoryItem& item) {
    if (href.empty()) return;
    validDate = date = item.date;
    host = item.host;
    source = item.source;
    title = item.title;
    stretchTimes(item.date.value_or(kReferenceDate));
}

void LMMostVisitItem::addRecordItemToVisitDictWithDate(const platform::Date& time, int style) {
    visitsHis.push_back({time, style});
    ++visits;
}

// Works in both directions: entry "a/b/" matches item "a/b", and entry "a/b" matches item "a/b/".
bool LMMostVisitItem::hrefSameAsHistoryItem(const std::string& entryHref, const std::string& itemHref) {
    if (itemHref == entryHref) return true;
    if (!entryHref.empty() && entryHref.back() == '/' &&
        itemHref == entryHref.substr(0, entryHref.size() - 1))
        return true;
    return itemHref == entryHref + "/";
}

}  // namespace browser
