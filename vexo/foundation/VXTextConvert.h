#pragma once
// Character-set conversion between UTF-8 and the GB sets, and the in-place percent decoders of link texts.
#include <cstddef>
#include <cstdint>

namespace vexo {

// Converts `inputLength` bytes from one character set to another (names as iconv knows them) into
// `output`, which is zero-filled first. 0 on success; -1 when the pair has no converter, the input holds
// an untranslatable or incomplete sequence, or the result does not fit in `outputSize` bytes (the buffer
// then stays zero-filled). A result that fills the buffer exactly leaves no terminating zero.
int VXCodeConvert(const char* fromCharset, const char* toCharset, const char* input, std::size_t inputLength,
                  char* output, std::size_t outputSize);
// VXCodeConvert from "utf-8" to "gb2312".
int VXUTF8ToGB2312(const char* input, std::size_t inputLength, char* output, std::size_t outputSize);

// The byte that two hexadecimal digits (either case) stand for; a character that is no hexadecimal digit
// counts as 0.
std::uint8_t VXHexPairToByte(char high, char low);

// Decodes a link text in place and answers the new length. The buffer holds `length` bytes of text and
// must have room for one more: the result is always followed by a zero byte. A zero byte in the text ends
// it. The output never outgrows the input, since every escape is at least as long as the bytes it makes.
//   "+" -> blank; two backslashes -> one; "%XX" -> that byte;
//   "%uXXXX" or "\uXXXX" -> the UTF-8 bytes of that UTF-16 unit (a high and a low surrogate escape that
//   follow each other make one 4-byte character); anything else, malformed escapes included, is copied.
std::size_t VXURLDecodeUTF8(char* buffer, std::size_t length);
// As VXURLDecodeUTF8, and first: "%XX%XX" whose two bytes are both 0x80 or above becomes the UTF-8 bytes
// of that GB 18030 character ("_" when the pair is no character).
std::size_t VXURLDecodeGBK(char* buffer, std::size_t length);

}  // namespace vexo
