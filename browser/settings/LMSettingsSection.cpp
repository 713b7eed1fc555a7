/*
 * Gives each section class its own cell reuse identifier, taken from the run-time type, not the
 * row.
 */
#include "browser/settings/LMSettingsSection.h"

#include <typeinfo>

#include "platform/foundation/Bundle.h"

namespace browser {

std::string LMSettingsSection::reusableCellIDForRow(long) { return typeid(*this).name(); }

std::string LMSettingsSection::title() { return platform::Bundle::mainBundle()->localizedStringForKey(""); }

}  // namespace browser
