#pragma once
// The corrected block TEA cipher over 32-bit words (6 + 52/n cycles for n words; a single word is left
// as it is), as the member service's second password expects it.
#include <array>
#include <cstdint>
#include <vector>

namespace vexo {

void xxteaEncipher(std::vector<std::uint32_t>& words, const std::array<std::uint32_t, 4>& key);

}  // namespace vexo
