/*
 * Converts colours to and from hex text and makes changed copies or image patterns. Parsing strips
 * a prefix, checks the digits and then picks the format by length alone.
 */
#include "platform/ui/Color.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace platform {

std::optional<Color> Color::fromHex(const std::string& input) {
    std::string t = input;
    if (!t.empty() && t[0] == '#')
        t.erase(0, 1);
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.erase(0, 2);
    // Checked before any conversion, so std::stoi below can't throw on a bad digit or accept a
    // sign or space.
    for (char ch : t)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    auto hex = [&](size_t pos, size_t len) { return std::stoi(t.substr(pos, len), nullptr, 16); };
    // Times 17 doubles a digit: 8 becomes 136, which is 0x88, and F becomes 255.
    if (t.size() == 3) return rgb255(hex(0, 1) * 17, hex(1, 1) * 17, hex(2, 1) * 17);
    if (t.size() == 6) return rgb255(hex(0, 2), hex(2, 2), hex(4, 2));
    if (t.size() == 8) return rgb255(hex(0, 2), hex(2, 2), hex(4, 2), hex(6, 2) / 255.0);
    return std::nullopt;
}

Color Color::patternImage(std::shared_ptr<Image> image) {
    Color c{0, 0, 0, 1};
    c.pattern_ = std::move(image);
    return c;
}

Color Color::withAlpha(double a) const {
    Color c = *this;
    c.a_ = a;
    return c;
}

std::string Color::hexString() const {
    // Clamps to 0…1 before rounding, so 0.5 gives 127.5, then 128, written 80.
    auto byte = [](double v) { return static_cast<int>(std::lround(std::fmin(1, std::fmax(0, v)) * 255)); };
    char buf[16];
    // Opacity is judged after rounding: an alpha of 0.999 becomes 255 and is left out.
    if (byte(a_) == 255)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(r_), byte(g_), byte(b_));
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(r_), byte(g_), byte(b_), byte(a_));
    return buf;
}

}  // namespace platform
