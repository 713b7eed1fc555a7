/*
 * Turns escaped link text into UTF-8 by unescaping it and then testing which encoding makes sense
 * of the bytes. A pass tries the UTF-8 decoder first, then the GBK decoder, whose output is
 * converted from other encodings when it does not serve as it stands. The two public functions
 * differ in what their passes accept: the general one takes the first reading that converts, the
 * link one looks for text that isVexoLink accepts. Either may feed the first pass's result through
 * a second.
 */
#include "vexo/netmodule/VXLinkDecode.h"

#include <cstring>

#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXTextConvert.h"
#include "vexo/netmodule/VXLinkFormat.h"

namespace vexo {

namespace {

constexpr std::uint32_t kLogArea = 0x00100000;

bool needsDecoding(std::string_view text) { return text.find_first_of("%\\") != std::string_view::npos; }

// The bytes a decoder left, up to its result length.
struct Decoded {
    std::string bytes;
    std::size_t length = 0;
};

Decoded decodeWith(std::string_view input, std::size_t (*decoder)(char*, std::size_t)) {
    Decoded result;
    // The decoder works in place on this copy, so the input stays intact for the next decoder. The
    // resize below drops the stale tail: if "a%20b" becomes "a b", the size goes from 5 to 3.
    result.bytes.assign(input);
    // std::string keeps a writable zero byte after its contents: the decoder's terminator goes there.
    result.length = decoder(result.bytes.data(), result.bytes.size());
    result.bytes.resize(result.length);
    return result;
}

std::optional<std::string> asUtf8(const Decoded& decoded) {
    // A length of 0 counts as a failed reading, not as an empty text, so the caller moves on to
    // its next choice.
    if (decoded.length == 0 || !platform::isValidUtf8(decoded.bytes)) return std::nullopt;
    return decoded.bytes;
}

// The buffer read as a zero-terminated text in another encoding.
std::optional<std::string> asEncoding(const Decoded& decoded, const char* encoding) {
    const std::string_view bytes(decoded.bytes.c_str(), std::strlen(decoded.bytes.c_str()));
    return platform::TextEncoding::toUTF8(bytes, encoding);
}

const char* fallbackLine(bool secondPass) {
    return secondPass ? "==WHY== NSUTF8StringEncoding false B? now try NSUnicodeStringEncoding. %s \n"
                      : "==WHY== NSUTF8StringEncoding false? now try NSUnicodeStringEncoding. %s \n";
}

// The logged text is the caller's original in both passes, so the two log lines can be matched to
// one link; secondPass only selects their wording.
std::optional<std::string> generalPass(std::string_view input, std::string_view logged, bool secondPass) {
    if (std::optional<std::string> utf8 = asUtf8(decodeWith(input, VXURLDecodeUTF8))) return utf8;
    const Decoded gbk = decodeWith(input, VXURLDecodeGBK);
    if (std::optional<std::string> text = asUtf8(gbk)) return text;
    VXLOG(kLogArea, fallbackLine(secondPass), platform::sanitizeUtf8(logged));
    return asEncoding(gbk, "UTF-16");
}

// The UTF-8 reading and the final GB 18030 one are returned without a link test; only the two
// between them must be links. A caller that needs a link therefore has to test the result again.
std::optional<std::string> linkPass(std::string_view input, std::string_view logged, bool secondPass) {
    if (std::optional<std::string> utf8 = asUtf8(decodeWith(input, VXURLDecodeUTF8))) return utf8;
    const Decoded gbk = decodeWith(input, VXURLDecodeGBK);
    std::optional<std::string> result = asUtf8(gbk);
    if (result && StringNet::isVexoLink(*result)) return result;
    VXLOG(kLogArea, fallbackLine(secondPass), platform::sanitizeUtf8(logged));
    result = asEncoding(gbk, "UTF-16");
    if (result && StringNet::isVexoLink(*result)) return result;
    return asEncoding(gbk, "GB18030");
}

}  // namespace

std::optional<std::string> StringURLDecode::urlDecode(std::string_view text, std::string_view /*encoding*/) {
    if (!needsDecoding(text)) return std::string(text);
    std::optional<std::string> first = generalPass(text, text, false);
    // A remaining "%" suggests double encoding: "%2541" gives "%41" and then "A". If the second
    // pass yields nothing, the first result stands.
    if (first && needsDecoding(*first)) {
        std::optional<std::string> second = generalPass(*first, text, true);
        if (second) return second;
    }
    return first;
}

std::string StringVexoLinkDecode::urlDecodeWithEncoding(std::string_view text, std::string_view /*encoding*/) {
    if (!needsDecoding(text)) return std::string(text);
    const std::optional<std::string> first = linkPass(text, text, false);
    if (first && StringNet::isVexoLink(*first)) return *first;
    const std::string firstText = first.value_or(std::string());
    // Unlike urlDecode, this runs whenever the first pass gave no link, even with no escapes left.
    // Its result is returned untested, so callers must still check for a link.
    if (std::optional<std::string> second = linkPass(firstText, text, true)) return *second;
    return firstText;
}

}  // namespace vexo
