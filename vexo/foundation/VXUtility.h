#pragma once
// Small helpers of the video component.
#include <optional>
#include <string>

namespace platform {
class Value;
}

namespace vexo {

// Whether the object is a string of length above 0.
bool VXIsNonEmptyString(const platform::Value& object);
bool VXIsNonEmptyString(const std::optional<std::string>& object);

// The locale identifier of the first entry of the user-defaults list "AppleLanguages"; the current locale
// (from the environment, "en_US" when it names none) when the list is empty or missing.
std::string VXPreferredLocale();

}  // namespace vexo
