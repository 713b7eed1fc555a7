#pragma once
// Finds the texts that VexoLinkPattern::vexoAndHttp() matches, in one linear pass.
//
// The pattern's lazy ".+?" parts make a regular-expression engine rescan the rest of a line from every
// "http" it meets, which is quadratic (and worse) on long one-line pages. The scanner gives the same
// matches, leftmost first and each the shortest, but answers "where is the next separator / extension /
// line end" from forward-only caches, so every byte is examined a bounded number of times.
//
// Character classes are read as the regular-expression engine reads them: \d is a decimal digit of any
// script and \w a word character (platform::Regex::isDigitCharacter, isWordCharacter), each counted as
// one character whatever its length in bytes; "." is any character but a line end (\n \v \f \r U+0085
// U+2028 U+2029).
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

class VexoLinkScanner {
public:
    struct Match {
        std::size_t location = 0;  // UTF-8 byte offset
        std::size_t length = 0;
    };

    static std::vector<Match> scan(std::string_view text);
    static std::vector<std::string> matches(std::string_view text);
};

}  // namespace vexo
