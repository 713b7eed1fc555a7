/*
 * Turns texts into percent-escaped form and back, and builds a parameter map from a query. Both
 * encoders and the decoder cut their input to the working buffer's limit; queryParams splits the
 * raw text and sends each value through urlDecode, so the limit there applies to each value and
 * not to the query.
 */
#include "vexo/foundation/StringUrlAddition.h"
#include "platform/base/AsciiText.h"

#include <vector>

#include "platform/base/PercentEscape.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"
#include "vexo/foundation/VXTextConvert.h"

namespace vexo::UrlAddition {

namespace {

std::string_view bounded(std::string_view text) {
    return text.substr(0, std::min(text.size(), kWorkingBufferSize - 1));
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string urlEncode(std::string_view text) { return platform::addPercentEscapesKeeping(bounded(text), ""); }

std::string urlEncodeGB2312(std::string_view text) {
    // Converted before the cut, so the limit counts GB bytes: 1000 common ideographs take 3000
    // bytes in UTF-8 but 2000 here and pass whole.
    const std::string gb = platform::TextEncoding::fromUTF8(text, "GB18030", platform::TextEncoding::Mode::Lossy)
                               .value_or(std::string());
    return platform::addPercentEscapesKeeping(bounded(gb), "");
}

std::optional<std::string> urlDecode(std::string_view text) {
    const std::string_view input = bounded(text);
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        // Each input byte is read once, so "%2B" gives a real "+" and not a blank.
        if (c == '%' && i + 2 < input.size() && isHex(input[i + 1]) && isHex(input[i + 2])) {
            out.push_back(static_cast<char>(VXHexPairToByte(input[i + 1], input[i + 2])));
            i += 2;
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // Checked only at the end, since one character can span several escapes, as "%E4%BD%A0" does.
    if (!platform::isValidUtf8(out)) return std::nullopt;
    return out;
}

std::map<std::string, std::string> queryParams(std::string_view text) {
    std::map<std::string, std::string> params;
    for (std::string_view part : platform::splitText(text, '&')) {
        const std::vector<std::string_view> pieces = platform::splitText(part, '=');
        if (pieces.size() < 2) continue;
        const std::string key(pieces[0]);
        const std::optional<std::string> value = urlDecode(pieces[1]);
        if (value) {
            params[key] = *value;
        } else {
            // "a=1&a=%FF" ends without "a", as the byte FF is not valid UTF-8.
            params.erase(key);
        }
    }
    return params;
}

}  // namespace vexo::UrlAddition
