/*
 * Both forms are computed from the plain text alone, with no state kept between calls. One path
 * hashes twice; the other packs the bytes into 32-bit words, has them enciphered in place and
 * unpacks them in the same byte order.
 */
#include "vexo/member/VXIPPassword.h"

#include <cstdio>
#include <cstring>

#include "platform/base/Digest.h"
#include "vexo/member/XXTEA.h"

namespace vexo::VXIPPassword {

namespace {
// Bytes at or past the length count as zero, which pads a last partial word: for "abcde", index 1
// gives 0x65.
std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t length, std::size_t index) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = index * 4 + i;
        if (at < length) w |= static_cast<std::uint32_t>(bytes[at]) << (8 * i);
    }
    return w;
}
}  // namespace

std::string digest(const std::string& password) {
    using platform::Digest;
    using platform::DigestAlgorithm;
    const std::string first = Digest::hex(DigestAlgorithm::SHA1, password);
    return Digest::hex(DigestAlgorithm::SHA1, first.substr(4, 32));
}

bool isDigest(const std::string& text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::vector<std::uint8_t> secondPassword(const std::string& password, std::uint32_t key) {
    // The key's decimal text in a zero-filled buffer; its first 16 bytes are the cipher key.
    char keyText[20] = {};
    // The cast prints keys from 2147483648 up as negative numbers, so 4294967295 becomes "-1". The
    // longest text has 11 characters and fits the 16 key bytes.
    std::snprintf(keyText, sizeof keyText, "%d", static_cast<int>(key));
    std::array<std::uint32_t, 4> keyWords{};
    for (std::size_t i = 0; i < 4; ++i)
        keyWords[i] = wordAt(reinterpret_cast<const std::uint8_t*>(keyText), 16, i);

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(password.data());
    // Rounds up; the extra word holds the byte length, which tells padding from data. Five bytes
    // give 2 + 1 words, so 12 bytes come out.
    const std::size_t dataWords = (password.size() + 3) / 4;
    std::vector<std::uint32_t> words(dataWords + 1);
    for (std::size_t i = 0; i < dataWords; ++i) words[i] = wordAt(bytes, password.size(), i);
    words[dataWords] = static_cast<std::uint32_t>(password.size());
    xxteaEncipher(words, keyWords);

    std::vector<std::uint8_t> out(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    }
    return out;
}

}  // namespace vexo::VXIPPassword
