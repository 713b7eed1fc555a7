/*
 * Sorts a scanned text into a result type by its form alone, keeping the whole text, prefix
 * included, in the result. Tests run from the most specific to the loosest and the first match
 * wins: known prefixes, then digit-only codes, then web addresses, then bare e-mail addresses.
 * Whatever matches none of them is plain text, and so is an empty string.
 */
#include "browser/qrcode/ResultParser.h"

#include <algorithm>

#include "platform/base/AsciiText.h"

namespace browser {

namespace {

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::equalsIgnoringAsciiCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The empty check is needed because all_of is true for an empty range.
bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasSpace(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// A scheme of letters, digits, "+", "-" or "." after a letter, then "://".
bool hasSchemeAndSlashes(const std::string& text) {
    std::size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    if (!isAsciiAlpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!isAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return colon + 3 < text.size();
}

bool isBareEmail(const std::string& text) {
    std::size_t at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
    std::size_t dot = text.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < text.size() && !hasSpace(text);
}

}  // namespace

ParsedResult ResultParser::parseResult(const std::string& text) {
    ParsedResult result;
    result.text = text;
    auto is = [&](ParsedResultType type) {
        result.type = type;
        return result;
    };
    if (startsWithNoCase(text, "mecard:") || startsWithNoCase(text, "begin:vcard"))
        return is(ParsedResultType::ADDRESSBOOK);
    if (startsWithNoCase(text, "mailto:") || startsWithNoCase(text, "matmsg:"))
        return is(ParsedResultType::EMAIL_ADDRESS);
    if (startsWithNoCase(text, "tel:")) return is(ParsedResultType::TEL);
    if (startsWithNoCase(text, "sms:") || startsWithNoCase(text, "smsto:") || startsWithNoCase(text, "mms:"))
        return is(ParsedResultType::SMS);
    if (startsWithNoCase(text, "geo:")) return is(ParsedResultType::GEO);
    if (startsWithNoCase(text, "begin:vevent")) return is(ParsedResultType::CALENDAR);
    if (startsWithNoCase(text, "wifi:")) return is(ParsedResultType::WIFI);
    if (allDigits(text)) {
        // This test must precede the length test below, which also accepts 13 digits. A 13-digit
        // text starting with 978 is an ISBN, one starting with 400 is a product, and a 10-digit
        // one is plain text. Check digits are not examined.
        if (text.size() == 13 && (text.rfind("978", 0) == 0 || text.rfind("979", 0) == 0))
            return is(ParsedResultType::ISBN);
        if (text.size() == 8 || text.size() == 12 || text.size() == 13) return is(ParsedResultType::PRODUCT);
        return is(ParsedResultType::TEXT);
    }
    if (!hasSpace(text) && (hasSchemeAndSlashes(text) || startsWithNoCase(text, "www.")))
        return is(ParsedResultType::URI);
    if (isBareEmail(text)) return is(ParsedResultType::EMAIL_ADDRESS);
    return is(ParsedResultType::TEXT);
}

}  // namespace browser
