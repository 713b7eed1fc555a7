#pragma once
// Decoding of percent-encoded link texts: UTF-8 escapes, "%u" escapes of script code and GBK byte pairs,
// in up to two passes so that doubly encoded text comes out plain. The encoding arguments are accepted
// for form; every reading order is fixed.
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

namespace StringURLDecode {
// The text itself when it holds neither "%" nor "\"; otherwise the first reading that works of UTF-8,
// GBK and UTF-16, decoded a second time when "%" or "\" remain; nullopt when no reading works.
std::optional<std::string> urlDecode(std::string_view text, std::string_view encoding = "UTF-8");
}  // namespace StringURLDecode

namespace StringVexoLinkDecode {
// As urlDecode, but prefers a reading that gives a video link (GBK, UTF-16, then GB 18030 when the UTF-8
// reading fails), and stops after one pass when the text is a link; "" when nothing decodes.
std::string urlDecodeWithEncoding(std::string_view text, std::string_view encoding = "UTF-8");
}  // namespace StringVexoLinkDecode

}  // namespace vexo
