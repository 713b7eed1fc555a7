#pragma once
// URL encoding and query parsing of texts (the receiver is the first argument). Only the first 2047 bytes
// of a text take part, as the component's working buffer holds 2048.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::UrlAddition {

inline constexpr std::size_t kWorkingBufferSize = 2048;

// Every byte of the UTF-8 text that is no ASCII letter or digit becomes "%XX" (upper-case hexadecimal).
std::string urlEncode(std::string_view text);
// The same over the text's GB 18030 bytes (characters GB 18030 cannot hold are dropped); plain ASCII.
std::string urlEncodeGB2312(std::string_view text);
// "%XX" becomes that byte, "+" a blank; nullopt when the result is not UTF-8. A "%" with fewer than two
// hexadecimal digits after it is kept as it stands.
std::optional<std::string> urlDecode(std::string_view text);
// Splits at "&", each part at "=": key and urlDecode'd value; later keys replace earlier ones, and a
// value that does not decode removes its key. A part without "=" is skipped.
std::map<std::string, std::string> queryParams(std::string_view text);

}  // namespace vexo::UrlAddition
