#include "browser/shell/categories/AdditionsFunction.h"

#include <cstdio>
#include <random>
#include <vector>

#include "platform/base/PercentEscape.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"

namespace browser::AdditionsFunction {
namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLineBreak(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.emplace_back(text.substr(start, at - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

std::optional<std::string> decodeIn(std::string_view text, std::string_view encoding) {
    std::optional<std::string> bytes = platform::replacePercentEscapesToBytes(text);
    if (!bytes) return std::nullopt;
    return platform::TextEncoding::toUTF8(*bytes, encoding);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string stringWithNewUUID() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        unsigned long long r = generator();
        for (int j = 0; j < 8; ++j) b[i + j] = static_cast<unsigned char>(r >> (8 * j));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string generateGuid() { return stringWithNewUUID(); }

bool isWhitespaceAndNewlines(std::string_view text) {
    for (char16_t c : platform::utf8ToUtf16(text))
        if (!isBlank(c) && !isLineBreak(c)) return false;
    return true;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    std::u16string units = platform::utf8ToUtf16(text);
    auto space = [](char16_t c) { return isBlank(c) || isLineBreak(c); };
    std::size_t b = 0, e = units.size();
    while (b < e && space(units[b])) ++b;
    while (e > b && space(units[e - 1])) --e;
    return platform::utf16ToUtf8(std::u16string_view(units).substr(b, e - b));
}

bool isEmptyOrWhitespace(std::string_view text) {
    for (char16_t c : platform::utf8ToUtf16(text))
        if (!isBlank(c)) return false;
    return true;
}

bool checkStringIsValid(std::string_view text) {
    for (char16_t c : platform::utf8ToUtf16(text))
        if (c > 127) return false;
    return true;
}

std::map<std::string, std::string> queryDictionaryUsingEncoding(std::string_view text,
                                                                std::string_view encoding) {
    std::map<std::string, std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("&;", start);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::string> parts = split(text.substr(start, end - start), '=');
        if (parts.size() == 2) {
            std::optional<std::string> key = decodeIn(parts[0], encoding);
            std::optional<std::string> value = decodeIn(parts[1], encoding);
            if (key && value) result[*key] = *value;
        }
        start = text.find_first_not_of("&;", end);
        if (start == std::string_view::npos) break;
    }
    return result;
}

std::string stringByAddingQueryDictionary(std::string_view text, const platform::Value::Dictionary& query) {
    std::string pairs;
    for (const auto& [key, value] : query) {
        std::string escaped = replaceAll(replaceAll(value.stringValue(), "?", "%3F"), "=", "%3D");
        if (!pairs.empty()) pairs += "&";
        pairs += key + "=" + escaped;
    }
    std::string result(text);
    result += (text.find('?') == std::string_view::npos ? "?" : "&") + pairs;
    return result;
}

int versionStringCompare(std::string_view version, std::string_view other) {
    std::vector<std::string> a = split(version, 'a'), b = split(other, 'a');
    // The release parts compare as plain text, so "3.10" sorts before "3.9".
    if (int order = a[0].compare(b[0]); order != 0) return order < 0 ? -1 : 1;
    if (a.size() != b.size()) return a.size() < b.size() ? 1 : -1;
    if (a.size() == 1) return 0;
    long long x = std::atoll(a[1].c_str()), y = std::atoll(b[1].c_str());
    return x == y ? 0 : (x < y ? -1 : 1);
}

}  // namespace browser::AdditionsFunction
