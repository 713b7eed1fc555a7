#pragma once
// The two property-list encodings behind PropertyList, and the text helpers they share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"

namespace platform::propertylist {

std::optional<Value> readXML(const std::uint8_t* bytes, std::size_t length, std::string& error);
bool writeXML(const Value& value, std::string& out, std::string& error);

std::optional<Value> readBinary(const std::uint8_t* bytes, std::size_t length, std::string& error);
bool writeBinary(const Value& value, std::vector<std::uint8_t>& out, std::string& error);

// UTF-8 <-> UTF-16 (code units); false on malformed input (bad sequences, lone surrogates).
bool utf8ToUtf16(std::string_view text, std::u16string& out);
bool utf16ToUtf8(const std::u16string& text, std::string& out);
bool isValidUtf8(std::string_view text);

// "2026-01-02T03:04:05Z" for a time in seconds since 1970 (whole seconds, as property lists store them).
std::string formatISO8601(double secondsSince1970);
// Parses that form (fractional seconds allowed); nullopt otherwise.
std::optional<double> parseISO8601(std::string_view text);

// Seconds between 1970-01-01 and 2001-01-01, the epoch of binary property-list dates.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

}  // namespace platform::propertylist
