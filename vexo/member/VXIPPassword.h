#pragma once
// The two forms of a member's password: the digest the engine sends at login, and the enciphered second
// password a server may ask for after it (keyed by the login's numeric session key).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

namespace VXIPPassword {
// SHA-1 of the password, its hexadecimal digits 5 to 36, SHA-1 of those: 40 lower-case digits.
std::string digest(const std::string& password);
// Whether a stored digest has that form (40 lower-case hexadecimal digits).
bool isDigest(const std::string& text);
// The password's UTF-8 bytes as little-endian words and a length word, enciphered with the key's decimal
// text (zero-filled to 16 bytes) as key: 4·n bytes.
std::vector<std::uint8_t> secondPassword(const std::string& password, std::uint32_t key);
}  // namespace VXIPPassword

}  // namespace vexo
