#pragma once
// The initial letter of the Mandarin reading of a Chinese ideograph.
#include <cstdint>

namespace vexo {

// The lower-case initial of the ideograph's pinyin for U+4E00..U+9FA5; 0 for U+9FA6 and for the few
// ideographs without a Mandarin reading; -1 for any unit outside U+4E00..U+9FA6.
std::int8_t VXPinyinFirstLetter(char16_t unit);

}  // namespace vexo
