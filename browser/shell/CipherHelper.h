#pragma once
// The program's own reversible text scrambler: a fixed 7-bit substitution for identifiers sent to the
// servers, and a position-dependent byte transform for names kept hidden in the program.
#include <string>
#include <string_view>

namespace browser {

class CipherHelper {
public:
    // Each 7-bit character through the encoding table; blanks in the result written "%20".
    static std::string encodeString(std::string_view text);
    // The inverse of encodeString.
    static std::string decodeString(std::string_view text);
    // Turns a stored hidden name back into plain text, in place (up to its zero byte). Always true.
    static bool decrypt(char* bytes);
    // Makes the stored form of a plain name, in place: the inverse of decrypt. Always true.
    static bool encrypt(char* bytes);
    // The plain name of a stored hidden name (the stored bytes are not changed).
    static std::string getDataFormArray(const char* stored);
};

}  // namespace browser
