#pragma once
// Conversion between text encodings through iconv. Byte strings travel in std::string.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TextEncoding {
public:
    enum class Mode {
        // Any malformed input, or a character the target cannot hold, fails the whole conversion.
        Strict,
        // Malformed input becomes U+FFFD and a character the target cannot hold becomes U+FFFD when the
        // target has it, "?" otherwise.
        Lossy,
    };

    // The converter name for an encoding name or alias, ignoring letter case ("utf-8", "UTF8",
    // "gb2312", "latin1", "cp1252", "Shift_JIS", ...); names it does not know are passed on to iconv
    // as they are. nullopt when iconv cannot convert the encoding.
    static std::optional<std::string> canonicalName(std::string_view name);
    static bool isSupported(std::string_view name) { return canonicalName(name).has_value(); }

    // Converts bytes from one encoding to another; nullopt on an unknown encoding and, in strict mode,
    // on malformed input or a character the target cannot hold.
    static std::optional<std::string> convert(std::string_view bytes, std::string_view from,
                                              std::string_view to, Mode mode = Mode::Strict);
    // What a conversion into a buffer of fixed size gives.
    struct Bounded {
        std::string converted;  // the bytes converted before the conversion stopped
        bool complete = false;  // whether that is the whole input
    };
    // Converts in one pass into at most `capacity` bytes, as far as it goes: it stops at malformed input,
    // at a character the target cannot hold, and at the first character that no longer fits. nullopt on
    // an unknown encoding.
    static std::optional<Bounded> convertBounded(std::string_view bytes, std::string_view from,
                                                 std::string_view to, std::size_t capacity);

    static std::optional<std::string> toUTF8(std::string_view bytes, std::string_view from,
                                             Mode mode = Mode::Strict) {
        return convert(bytes, from, "UTF-8", mode);
    }
    static std::optional<std::string> fromUTF8(std::string_view utf8, std::string_view to,
                                               Mode mode = Mode::Strict) {
        return convert(utf8, "UTF-8", to, mode);
    }
};

// The charset parameter of an HTTP Content-Type value ("text/html; charset=GBK" gives "GBK"), unquoted
// and trimmed; nullopt when there is none.
std::optional<std::string> charsetFromContentType(std::string_view contentType);

}  // namespace platform
