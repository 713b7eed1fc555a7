/*
 * Loads the settings table's sections from a property list, drops the rows that do not apply, and
 * serves the rest by index. The other readers go through preferencesArray(), which builds and
 * filters the list once and then returns the stored member. Because removeItem edits that same
 * member, section and row numbers obtained earlier can be out of date after it runs.
 */
#include "vexo/foundation/VXPreferencesDataSrc.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

const platform::Value::Array& VXPreferencesDataSrc::preferencesArray() {
    if (_preferencesArray) return *_preferencesArray;
    // The member must hold a value before the filtering below: removeItem calls preferencesArray()
    // when it is unset, and the two would recurse. It also means that a missing or unreadable list
    // is remembered as empty and not read again.
    _preferencesArray.emplace();
    const std::string path =
        platform::Bundle::mainBundle()->pathForResource("VXPreferencesDataSource", "plist");
    std::optional<platform::Value> list =
        path.empty() ? std::nullopt : platform::PropertyList::readFile(path);
    if (list && list->arrayValue()) {
        VXLOG(0x08000000, "preferences:%@\n", *list);
        // Entries that are not dictionaries are dropped, since later code looks into each section
        // by key.
        for (const platform::Value& section : *list->arrayValue())
            if (section.isDictionary()) _preferencesArray->push_back(section);
    }
    // The flag is read only while the list is built, so changing it later does not alter an object
    // that has already loaded.
    if (!platform::UserDefaults::standardUserDefaults()->boolForKey("haveSearchSmartPlayer"))
        removeItem("SmartPlayer");
    if (VXIsPad()) removeItem("SingleHand");
    if (!VXHasCellularNetwork()) {
        removeItem("Hidden3GNetAlertView");
        removeItem("allow3GNetwork");
    }
    VXLOG(0x08000000, "_preferencesArray:%@\n", platform::Value(*_preferencesArray));
    return *_preferencesArray;
}

void VXPreferencesDataSrc::removeItem(const std::string& identifier) {
    if (!_preferencesArray) preferencesArray();
    platform::Value::Array& sections = *_preferencesArray;
    // Emptied sections are only marked here and dropped after the loop, so the indices stay valid
    // while it runs.
    std::vector<bool> empty(sections.size(), false);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const platform::Value::Array* rows = sections[i]["SectionCellData"].arrayValue();
        if (!rows) continue;
        const bool holds = std::any_of(rows->begin(), rows->end(), [&](const platform::Value& row) {
            return row.string() && *row.string() == identifier;
        });
        // A section that does not hold the identifier stays as it is, even if its row list was
        // empty from the start.
        if (!holds) continue;
        platform::Value::Array kept;
        for (const platform::Value& row : *rows)
            if (!(row.string() && *row.string() == identifier)) kept.push_back(row);
        // Removing A from the rows A, B, A stores the single row B; removing it from a section
        // with only A marks the whole section for removal.
        if (kept.empty()) {
            empty[i] = true;
        } else {
            sections[i].set("SectionCellData", platform::Value(std::move(kept)));
        }
    }
    platform::Value::Array remaining;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!empty[i]) remaining.push_back(std::move(sections[i]));
    // Sections after a dropped one move up: if section 1 of 0, 1, 2 goes, the former 2 becomes 1.
    sections = std::move(remaining);
}

std::size_t VXPreferencesDataSrc::sectionCount() { return preferencesArray().size(); }

std::vector<std::string> VXPreferencesDataSrc::arrayWithSection(std::size_t section) {
    std::vector<std::string> rows;
    const platform::Value::Array& sections = preferencesArray();
    if (section >= sections.size()) return rows;
    // One entry is pushed per stored row, so positions here match the positions in the list.
    if (const platform::Value::Array* list = sections[section]["SectionCellData"].arrayValue())
        for (const platform::Value& row : *list) rows.push_back(row.stringValue());
    return rows;
}

std::size_t VXPreferencesDataSrc::numberOfRowsInSection(std::size_t section) {
    return arrayWithSection(section).size();
}

std::optional<std::string> VXPreferencesDataSrc::itemStringAtIndexPath(std::size_t section, std::size_t row) {
    std::vector<std::string> rows = arrayWithSection(section);
    // A section out of range gives an empty list, so this one check covers both indices.
    if (row >= rows.size()) return std::nullopt;
    return rows[row];
}

namespace {
std::optional<std::string> sectionText(const platform::Value::Array& sections, std::size_t section,
                                       const char* key) {
    if (section >= sections.size()) return std::nullopt;
    // A missing key and a value that is not text both give no title.
    if (const std::string* text = sections[section][key].string()) return *text;
    return std::nullopt;
}
}  // namespace

std::optional<std::string> VXPreferencesDataSrc::titleForHeaderInSection(std::size_t section) {
    return sectionText(preferencesArray(), section, "SectionHeaderDes");
}

std::optional<std::string> VXPreferencesDataSrc::titleForFooterInSection(std::size_t section) {
    return sectionText(preferencesArray(), section, "SectionFooterDes");
}

}  // namespace vexo
