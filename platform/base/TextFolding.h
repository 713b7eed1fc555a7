#pragma once
// Text compared without regard to letter case and diacritics: the canonical decomposition without its
// combining marks, case-folded (ICU), so "É" and "e" fold alike.
#include <string>
#include <string_view>

namespace platform {

// The folded form of UTF-8 text.
std::string foldedCaseAndDiacritics(std::string_view text);
// True when `text` begins with `prefix`, both folded.
bool beginsWithIgnoringCaseAndDiacritics(std::string_view text, std::string_view prefix);

}  // namespace platform
