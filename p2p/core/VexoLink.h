#pragma once

#include <cstdint>
#include <string>

// Parses an own link ("vexo://LENGTH|HASH|NAME|", scheme in any case, blanks around it allowed), read from
// its end: 0 with the length, the hash text as the link writes it (40 hexadecimal digits) and the file
// name; -1 without the scheme; -5 when malformed (no final "|", an empty name, a hash that is not 40
// hexadecimal digits, a length that is not a positive decimal number).
int ParseVexoLink(const char* link, int64_t* length, std::string* hashText, std::string* name);
