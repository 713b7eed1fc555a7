/*
 * Folds case, trims, splits and reads hex digits byte by byte, with no tables or shared state. The
 * copying trim wraps the view version and the one-character split wraps the string version, so
 * each pair follows one rule.
 */
#include "platform/base/AsciiText.h"

namespace platform {

namespace {

char lowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerByte(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerByte(a[i]) != lowerByte(b[i])) return false;
    return true;
}

std::string trimmed(std::string_view text, std::string_view whitespace) {
    return std::string(trimmedView(text, whitespace));
}

std::string_view trimmedView(std::string_view text, std::string_view whitespace) {
    // For " a b " and the default whitespace, begin is 1 and end is 3, so three bytes remain. Text
    // of nothing but whitespace has no begin and gives an empty view.
    std::size_t begin = text.find_first_not_of(whitespace);
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(whitespace);
    return text.substr(begin, end - begin + 1);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string_view> splitText(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    // An empty separator would be found at start each time and the loop would not advance.
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // With "a,,b" and "," start goes 0, 2, 3, giving "a", "" and "b".
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string_view> splitText(std::string_view text, char separator) {
    return splitText(text, std::string_view(&separator, 1));
}

}  // namespace platform
