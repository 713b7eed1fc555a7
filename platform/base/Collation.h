#pragma once
// Comparison of texts in the user's language order (an ICU collator for the default locale).
#include <string_view>

namespace platform {

// Negative, zero or positive as `a` sorts before, with or after `b`.
int localizedCompare(std::string_view a, std::string_view b);

}  // namespace platform
