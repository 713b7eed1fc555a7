/*
 * Enciphers a block of words in place, mixing each word with its two neighbours and a key word,
 * the block's ends joined as a ring.
 */
#include "vexo/member/XXTEA.h"

namespace vexo {

void xxteaEncipher(std::vector<std::uint32_t>& v, const std::array<std::uint32_t, 4>& key) {
    const std::size_t n = v.size();
    if (n < 2) return;
    constexpr std::uint32_t kDelta = 0x9E3779B9;
    // Short blocks get more rounds: 2 words give 6 + 26 = 32, 52 words give 7.
    std::uint32_t rounds = static_cast<std::uint32_t>(6 + 52 / n);
    std::uint32_t sum = 0;
    std::uint32_t z = v[n - 1];
    auto mx = [&](std::uint32_t y, std::uint32_t zz, std::size_t p, std::uint32_t e) {
        return (((zz >> 5) ^ (y << 2)) + ((y >> 3) ^ (zz << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ zz));
    };
    do {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        for (; p < n - 1; ++p) {
            const std::uint32_t y = v[p + 1];
            z = v[p] += mx(y, z, p, e);
        }
        const std::uint32_t y = v[0];
        z = v[n - 1] += mx(y, z, p, e);
    } while (--rounds);
}

}  // namespace vexo
