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
    std::size_t begin = text.find_first_not_of(whitespace);
    if (begin == std::string_view::npos) return "";
    std::size_t end = text.find_last_not_of(whitespace);
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace platform
