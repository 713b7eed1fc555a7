#include "browser/shell/categories/UrlCoding.h"

#include "platform/base/PercentEscape.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"

namespace browser::UrlCoding {
namespace {

constexpr std::string_view kReserved = "!*'();+$,[]:@&=/?%#";

std::optional<std::string> decode(std::string_view text, std::string_view keep) {
    if (auto utf8 = platform::replacePercentEscapes(text, keep)) return utf8;
    std::optional<std::string> bytes = platform::replacePercentEscapesToBytes(text, keep);
    if (!bytes) return std::nullopt;
    return platform::TextEncoding::toUTF8(*bytes, "gb18030");
}

}  // namespace

std::optional<std::string> decodeUrl(std::string_view text) { return decode(text, {}); }

std::optional<std::string> advanced_decodeUrl(std::string_view text) { return decode(text, kReserved); }

bool isASCIIString(std::string_view text) {
    for (char16_t unit : platform::utf8ToUtf16(text))
        if (unit > 128) return false;
    return true;
}

}  // namespace browser::UrlCoding
