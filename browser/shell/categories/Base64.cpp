#include "browser/shell/categories/Base64.h"

#include <array>
#include <cctype>

namespace browser::Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::array<int, 256>& decodingTable() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
        return t;
    }();
    return table;
}

void emit(platform::Data& out, const int* group, int count) {
    unsigned char bytes[3];
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 6) | static_cast<unsigned>(i < count ? group[i] : 0);
    bytes[0] = static_cast<unsigned char>(value >> 16);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value);
    out.append(bytes, static_cast<std::size_t>(count - 1));
}

}  // namespace

std::string base64Encoding(const platform::Data& data) {
    const unsigned char* bytes = data.bytes();
    std::size_t length = data.length();
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        unsigned value = static_cast<unsigned>(bytes[i]) << 16;
        if (i + 1 < length) value |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (i + 2 < length) value |= bytes[i + 2];
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(value >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[value & 63] : '=';
    }
    return out;
}

std::optional<platform::Data> dataWithBase64EncodedString(std::string_view text) {
    platform::Data out;
    int group[4];
    int count = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c > 127) return std::nullopt;
        if (std::isspace(c) || c == '=') continue;
        int value = decodingTable()[c];
        if (value < 0) return std::nullopt;
        group[count++] = value;
        if (count == 4) {
            emit(out, group, 4);
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;
    if (count > 1) emit(out, group, count);
    return out;
}

}  // namespace browser::Base64
