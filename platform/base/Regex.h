#pragma once
// Regular expressions through ICU. Texts are UTF-8; every range is given both in UTF-8 bytes and in
// UTF-16 code units, the unit the rest of the system counts in.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Regex {
public:
    enum Option : unsigned {
        CaseInsensitive = 1u << 0,
        // "." also matches line ends.
        DotAll = 1u << 1,
        // "^" and "$" match at every line's start and end, not only the text's.
        Multiline = 1u << 2,
    };

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // What "\d" and "\w" match, for code that scans texts by hand and must read them alike: a decimal
    // digit of any script, and a word character (a letter or other alphabetic character, a mark, a decimal
    // digit, a connector punctuation such as "_", or the zero-width (non-)joiner).
    static bool isDigitCharacter(char32_t c);
    static bool isWordCharacter(char32_t c);

    // A part of the searched text. A group that took no part in the match has every offset at npos.
    struct Range {
        std::size_t utf8Location = npos;
        std::size_t utf8Length = 0;
        std::size_t utf16Location = npos;
        std::size_t utf16Length = 0;
        bool found() const { return utf8Location != npos; }
    };

    struct Match {
        // ranges[0] is the whole match, ranges[i] capture group i.
        std::vector<Range> ranges;
        // The matched texts, in the same order ("" for a group that did not take part).
        std::vector<std::string> groups;

        const Range& range(std::size_t group = 0) const;
        const std::string& group(std::size_t group = 0) const;
        std::size_t groupCount() const { return ranges.empty() ? 0 : ranges.size() - 1; }
    };

    // Compiles a pattern (ICU syntax, which covers the usual Perl forms, lazy quantifiers included).
    // A bad pattern gives nullopt and, when asked, an error text with the offending position.
    static std::optional<Regex> compile(std::string_view pattern, unsigned options = 0,
                                        std::string* error = nullptr);

    const std::string& pattern() const;
    unsigned options() const;
    // The number of capture groups in the pattern.
    std::size_t groupCount() const;

    // Whether the pattern matches anywhere in the text.
    bool matches(std::string_view text) const;
    // The first match at or after a UTF-8 byte offset.
    std::optional<Match> firstMatch(std::string_view text, std::size_t utf8Start = 0) const;
    std::vector<Match> allMatches(std::string_view text) const;
    // Replaces every match with the template, in which "$n" (and "${name}") stands for a group and
    // "\$" for a dollar sign. A template that names a missing group gives nullopt and an error.
    std::optional<std::string> replaceAll(std::string_view text, std::string_view replacement,
                                          std::string* error = nullptr) const;
    // The pieces between matches, empty ones included; empty matches do not split.
    std::vector<std::string> split(std::string_view text) const;

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl) : _impl(std::move(impl)) {}
    std::shared_ptr<const Impl> _impl;
};

}  // namespace platform
