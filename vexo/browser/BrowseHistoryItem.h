#pragma once
// One visit-history entry: the title given when it was made, the address, and the calendar day of the
// first visit in the device's time zone. Stored in "browse_history_item" of the visit-history database.
#include <memory>
#include <optional>
#include <string>

#include "vexo/browser/SQLiteVisitHistoryManager.h"

namespace vexo {

class BrowseHistoryItem : public SQLiteVisitHistoryObeject {
public:
    // A new unsaved entry dated today; nothing when the name is absent or the address absent or empty.
    // An empty name becomes the address.
    static std::shared_ptr<BrowseHistoryItem> itemWithName(const std::optional<std::string>& name,
                                                           const std::optional<std::string>& url);

    std::string className() const override { return "BrowseHistoryItem"; }
    std::vector<Property> storedProperties() const override;

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    const std::string& url() const { return _url; }
    void setUrl(std::string url) { _url = std::move(url); }
    int visitYear() const { return _visitYear; }
    void setVisitYear(int v) { _visitYear = v; }
    int visitMonth() const { return _visitMonth; }
    void setVisitMonth(int v) { _visitMonth = v; }
    int visitDay() const { return _visitDay; }
    void setVisitDay(int v) { _visitDay = v; }

private:
    std::string _name, _url;
    int _visitYear = 0, _visitMonth = 0, _visitDay = 0;
};

// The current calendar date in the device's time zone.
struct CalendarDay {
    int year = 0, month = 0, day = 0;
    static CalendarDay today();
    friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

}  // namespace vexo
