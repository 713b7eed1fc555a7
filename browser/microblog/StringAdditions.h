#pragma once
// The two percent-encoders of the microblog requests, the decoder, and the display form of the service's
// date texts.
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

// The service's date text ("Tue May 31 17:46:55 +0800 2011": English names, the offset fixing the instant)
// as "MM/dd HH:mm" in the device's zone; nothing for a missing, empty or malformed text.
std::optional<std::string> weiboDisplayDateStringFromWeiboDateString(const std::optional<std::string>& serviceDate);
// The same display text (the name is the callers'; no interval is computed).
std::optional<std::string> intervalSinceNow(const std::optional<std::string>& serviceDate);

}  // namespace microblog
