/*
 * Turns native values into JavaScript source text. Strings are escaped in a single pass over their
 * bytes, and the argument list and the inline-script form both build on that escaping.
 */
#include "browser/bridge/ScriptArguments.h"

#include "platform/base/Format.h"

namespace browser {

std::string escapedForSingleQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            // Each input character is seen once, so the backslashes added here are not doubled
            // again: it's becomes it\'s.
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
                if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                     static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Skips two bytes of the sequence; the loop's own step passes the third.
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string escapedForInlineScript(const std::string& text) {
    std::string out;
    // Works on text that is already escaped, so the backslash of \x3c stays single: </b> becomes
    // \x3c/b>.
    for (char c : escapedForSingleQuotes(text)) {
        if (c == '<')
            out += "\\x3c";
        else
            out += c;
    }
    return out;
}

std::string argumentListText(const platform::Value& array) {
    const platform::Value::Array* items = array.arrayValue();
    if (!items) return {};
    std::string out;
    for (const platform::Value& item : *items) {
        // Even an empty string adds two quotes, so text in out means an element came before. The
        // array [3, "it's"] gives 3, 'it\'s'.
        if (!out.empty()) out += ", ";
        if (item.isNumber())
            out += platform::stringWithFormat("%@", item);
        else
            out += "'" + escapedForSingleQuotes(item.stringValue()) + "'";
    }
    return out;
}

}  // namespace browser
