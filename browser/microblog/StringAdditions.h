#pragma once
// The two percent-encoders of the microblog requests, and the decoder.
#include <optional>
#include <string>
#include <string_view>

namespace microblog {

// Keeps letters, digits and "-", "_", ".", "~" (RFC 3986 unreserved); every other UTF-8 byte becomes "%XX".
std::string URLEncodedString(std::string_view text);
// Keeps only letters, digits, "-" and "_"; every other UTF-8 byte becomes "%XX".
std::string encodeAsURIComponent(std::string_view text);
// Replaces percent escapes; nullopt when the result is not UTF-8 or an escape is malformed.
std::optional<std::string> URLDecodedString(std::string_view text);

}  // namespace microblog
