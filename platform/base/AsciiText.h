#pragma once

#include <string>
#include <string_view>
#include <vector>

// Locale-independent helpers for protocol text (header names, tokens, tags): only ASCII letters change case.
namespace platform {

// The text with A-Z turned into a-z; other bytes (UTF-8 included) are kept.
std::string asciiLower(std::string_view text);

// Equal when the texts differ only in the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text without leading and trailing bytes of `whitespace` (spaces and tabs by default).
std::string trimmed(std::string_view text, std::string_view whitespace = " \t");
// The same, as a view into `text` (no copy; valid while `text` is).
std::string_view trimmedView(std::string_view text, std::string_view whitespace = " \t");

// The value of a hexadecimal digit (either case), or -1 for any other byte.
int hexDigitValue(char c);

// The pieces of the text between separators; n separators give n + 1 pieces (empty ones included).
// The pieces point into `text`.
std::vector<std::string_view> splitText(std::string_view text, char separator);
std::vector<std::string_view> splitText(std::string_view text, std::string_view separator);  // "" gives the text whole

}  // namespace platform
