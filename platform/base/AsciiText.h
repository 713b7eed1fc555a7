#pragma once

#include <string>
#include <string_view>

// Locale-independent helpers for protocol text (header names, tokens, tags): only ASCII letters change case.
namespace platform {

// The text with A-Z turned into a-z; other bytes (UTF-8 included) are kept.
std::string asciiLower(std::string_view text);

// Equal when the texts differ only in the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text without leading and trailing bytes of `whitespace` (spaces and tabs by default).
std::string trimmed(std::string_view text, std::string_view whitespace = " \t");

}  // namespace platform
