#pragma once
// Text additions: new identifiers, blank tests, the 7-bit test, query strings in and out, and version
// comparison.
#include <map>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace browser::AdditionsFunction {

// A new random UUID in the platform's upper-case form with hyphens.
std::string stringWithNewUUID();
std::string generateGuid();
// Every character a blank or a line break (true for an empty text).
bool isWhitespaceAndNewlines(std::string_view text);
// The text without the blanks and line breaks at either end (the same set: ideographic spaces too).
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// Empty after trimming blanks and tabs (line breaks are not trimmed).
bool isEmptyOrWhitespace(std::string_view text);
// No UTF-16 unit above 127.
bool checkStringIsValid(std::string_view text);
// "a=1&b=2;c=3" as a dictionary, escapes replaced in the named encoding; pieces that are not exactly
// key=value, and pairs whose escapes do not read in the encoding, are left out.
std::map<std::string, std::string> queryDictionaryUsingEncoding(std::string_view text,
                                                                std::string_view encoding);
// The text with "?k=v&..." (or "&k=v&..." when it has a "?") appended; "?" and "=" in values escaped.
std::string stringByAddingQueryDictionary(std::string_view text, const platform::Value::Dictionary& query);
// -1, 0 or 1. The parts before "a" compare as text (3.10 sorts before 3.9); when they are equal a version
// without a pre-release part ("a2") is the newer, and two pre-releases compare by their numbers.
int versionStringCompare(std::string_view version, std::string_view other);

}  // namespace browser::AdditionsFunction
