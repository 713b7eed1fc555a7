/*
 * Finds the letter by direct index: the table starts at U+4E00, so U+4E02 reads entry 2.
 */
#include "vexo/foundation/VXPinyin.h"

namespace vexo {

extern const char kVXPinyinTable[];

std::int8_t VXPinyinFirstLetter(char16_t unit) {
    if (unit < 0x4E00 || unit > 0x9FA6) return -1;
    return static_cast<std::int8_t>(kVXPinyinTable[unit - 0x4E00]);
}

}  // namespace vexo
