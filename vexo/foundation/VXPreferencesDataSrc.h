#pragma once
// The settings table's model: sections of row identifiers read from the package's
// "VXPreferencesDataSource.plist", without the rows this device or state cannot offer.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace vexo {

class VXPreferencesDataSrc {
public:
    // The sections (dictionaries with "SectionCellData", "SectionHeaderDes", "SectionFooterDes"), read and
    // filtered on first use.
    const platform::Value::Array& preferencesArray();
    // Removes every occurrence of the row; a section left without rows goes with its header and footer.
    void removeItem(const std::string& identifier);

    std::size_t sectionCount();
    std::vector<std::string> arrayWithSection(std::size_t section);
    std::size_t numberOfRowsInSection(std::size_t section);
    std::optional<std::string> itemStringAtIndexPath(std::size_t section, std::size_t row);
    std::optional<std::string> titleForHeaderInSection(std::size_t section);
    std::optional<std::string> titleForFooterInSection(std::size_t section);

private:
    std::optional<platform::Value::Array> _preferencesArray;
};

}  // namespace vexo
