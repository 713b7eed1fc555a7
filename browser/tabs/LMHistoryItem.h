#pragma once
// One history record and one most-visited entry with its visit records, as the history store keeps them
// and the most-visited list file holds them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Value.h"

namespace platform {
class Image;
}

namespace browser {

// How a visit was started: 0 not recorded, 1 address bar, 2 most-visited view, 3 bookmarks, 4 start-page
// links.
struct LMHistoryItem {
    std::string href, host, title, domain;
    std::optional<platform::Date> date;
    int source = 0;
    int visits = 0;
    int ID = 0;
    std::string imageFilePath;  // snapshot or favicon file of the address
    std::shared_ptr<platform::Image> image;

    // Keys date, host, title, href, domain, source; a key only when its value is present.
    platform::Value serialize() const;
    // Reads those keys and sets visits to 1.
    bool deserialize(const platform::Value& dictionary);
};

// One visit of a most-visited entry: when, and how it was started.
struct MVRecordItem {
    platform::Date time;
    int style = 0;
    // The weight of a visit seen from `against`: 100 within a day (also after it), 50 within 3 days, 20
    // within 7, 10 within 10, 5 within 30, 1 within 60, else 0.
    static int weightAccordingToDate(const platform::Date& time, const platform::Date& against);
};

struct LMMostVisitItem : LMHistoryItem {
    bool hidden = false;
    std::optional<platform::Date> validDate, oldestTime, latestTime;
    std::vector<MVRecordItem> visitsHis;

    // The list file's element: date, host, hidden, title, href, domain, visits, valid_date, oldest_time,
    // latest_time, visits_history ({time, style} each).
    platform::Value serialize() const;
    bool deserialize(const platform::Value& dictionary);

    // The sum of the visit records' weights against `endOfToday`.
    int computeWeight(const platform::Date& endOfToday) const;
    // Ranking: more visit records, then more weight, then a later latest visit. Negative when this entry
    // comes first, positive when `other` does, 0 when equal.
    int compare(const LMMostVisitItem& other, const platform::Date& endOfToday) const;

    // A visit of the entry's address (or the first visit of a new entry) that counts as a new visit record.
    void addDataFromMostUsedWebsite(const LMHistoryItem& item);
    // A visit within a day of the previous one: refreshes the entry without adding weight.
    void updateMostUsedItemLatestTime(const LMHistoryItem& item);
    void addRecordItemToVisitDictWithDate(const platform::Date& time, int style);

    // Whether the item's address equals the entry's, with or without one trailing "/".
    static bool hrefSameAsHistoryItem(const std::string& entryHref, const std::string& itemHref);

private:
    // Moves the oldest or latest time out to the visit's date; whether either changed.
    bool stretchTimes(const platform::Date& date);
};

}  // namespace browser
