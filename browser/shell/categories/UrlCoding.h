#pragma once
// Percent-decoding of address texts with a fallback to GB 18030 for escapes that are not UTF-8, and the
// ASCII test of a text.
#include <optional>
#include <string>
#include <string_view>

namespace browser::UrlCoding {

// Escapes replaced as UTF-8, else as GB 18030; nullopt when neither reads.
std::optional<std::string> decodeUrl(std::string_view text);
// The same, but escapes of the characters !*'();+$,[]:@&=/?%# stay escaped.
std::optional<std::string> advanced_decodeUrl(std::string_view text);
// No UTF-16 unit above 128 (128 itself counts); true for an empty text.
bool isASCIIString(std::string_view text);

}  // namespace browser::UrlCoding
