#pragma once
// JSON text to and from platform::Value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

class Json {
public:
    // The deepest nesting of arrays and objects that parse() accepts.
    static constexpr std::size_t kDefaultMaxDepth = 512;

    // Parses one JSON text (any value at the top, surrounding whitespace allowed). Objects become
    // dictionaries, integers that fit 64 bits stay integers, other numbers become reals. Malformed text,
    // nesting deeper than maxDepth or a number out of range give nullopt and, when asked, an error text.
    static std::optional<Value> parse(std::string_view text, std::string* error = nullptr,
                                      std::size_t maxDepth = kDefaultMaxDepth);

    // Writes a value as JSON: compact, or pretty with two-space indents. Data becomes a Base64 string
    // and a date its seconds since 1970; malformed UTF-8 in strings is written as U+FFFD, and a real
    // that is not finite as null.
    static std::string write(const Value& value, bool pretty = false);
};

}  // namespace platform
