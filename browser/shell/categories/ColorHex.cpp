#include "browser/shell/categories/ColorHex.h"

#include <random>
#include <string>

namespace browser::ColorHex {
namespace {

int component(std::string_view pair) {
    int value = 0;
    for (char c : pair) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::optional<platform::Color> colorForHex(std::string_view text) {
    if (text.size() <= 5) return std::nullopt;
    if (text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    return platform::Color::rgba(component(text.substr(0, 2)) / 255.0, component(text.substr(2, 2)) / 255.0,
                                 component(text.substr(4, 2)) / 255.0, 1.0);
}

std::optional<platform::Color> colorForRandom() {
    static const char* const colours[] = {"F8661F", "E9C21F", "4CBA6A", "2181CB", "2CA7EA", "87B52E"};
    static thread_local std::mt19937 generator{std::random_device{}()};
    return colorForHex(colours[generator() % 6]);
}

}  // namespace browser::ColorHex
