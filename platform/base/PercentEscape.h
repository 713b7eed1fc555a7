#pragma once
// Percent-escaping and unescaping of text for URLs. Each escaping function keeps the ASCII letters and
// digits and a fixed set of further ASCII characters; every other byte (all non-ASCII bytes included)
// becomes "%" and two upper-case hexadecimal digits. The functions work on bytes, so text already
// converted to another character set (GB 18030 for instance) is escaped in that set.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The platform's general URL escaping ("add percent escapes using UTF-8"), also used to escape a whole
// URL text: every character that may stand in a URL stays, among them & = ? / # % : @ ; + , $ ! * ' ( )
// - . _ ~, while blanks, controls, " < > [ ] \ ^ ` { | } and non-ASCII characters are escaped. An
// existing escape such as %20 is left as it is.
std::string addPercentEscapes(std::string_view text);

// The address bar's first fallback: leaves the unreserved characters (letters, digits, - . _ ~) and
// : @ & = / ? % # unescaped; ! * ' ( ) ; + $ , [ ] and everything else are escaped.
std::string addPercentEscapesKeepingPercent(std::string_view text);

// The address bar's second fallback: as addPercentEscapesKeepingPercent, but "%" is escaped too, so a
// stray percent sign becomes %25.
std::string addPercentEscapesEscapingPercent(std::string_view text);

// Strict RFC 3986 escaping: only letters, digits and - . _ ~ stay. For query values and keywords.
std::string addPercentEscapesUnreserved(std::string_view bytes);

// Escapes every byte that is not an ASCII letter or digit and not one of `keep`.
std::string addPercentEscapesKeeping(std::string_view bytes, std::string_view keep);

// Replaces every escape by its byte and checks that the result is UTF-8. nullopt when a "%" is not
// followed by two hexadecimal digits or when the bytes are not valid UTF-8.
std::optional<std::string> replacePercentEscapes(std::string_view text);

// The same, but escapes that stand for one of the ASCII characters in `keepEscaped` stay as they are
// (with their original letter case).
std::optional<std::string> replacePercentEscapes(std::string_view text, std::string_view keepEscaped);

// Replaces every escape by its byte without checking any character set: the raw bytes, for callers that
// read them in another encoding. nullopt only for a malformed escape.
std::optional<std::string> replacePercentEscapesToBytes(std::string_view text,
                                                        std::string_view keepEscaped = {});

// Replaces every well-formed escape by its byte; a "%" not followed by two hexadecimal digits stays as
// it is. For text where a stray "%" must not make the whole text fail.
std::string replacePercentEscapesLeniently(std::string_view text);

}  // namespace platform
