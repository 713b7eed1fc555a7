#pragma once
// Native values written into script text that calls a page function.
#include <string>

#include "platform/base/Value.h"

namespace browser {

// The text between single quotes that reads back as `text`: backslash, quote, line ends and the two
// script line separators (U+2028, U+2029) escaped, so a value cannot end the literal early.
std::string escapedForSingleQuotes(const std::string& text);

// The text between single quotes in a script element of a page: as `escapedForSingleQuotes`, and "<"
// written as "\x3c" so the value cannot close the element. Character references are not decoded there.
std::string escapedForInlineScript(const std::string& text);

// An argument list: the elements joined by ", ", numbers bare, anything else as a single-quoted string;
// "" for an empty array (or a value that is no array).
std::string argumentListText(const platform::Value& array);

}  // namespace browser
