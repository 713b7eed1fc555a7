// XML property lists: read through libxml2, written by hand in the platform's layout (tab indentation,
// the standard plist DOCTYPE).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/base/AsciiText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListFormats.h"

namespace platform::propertylist {

namespace {

// Converts XML property lists to a Value tree and back. readXML has libxml2 build a document tree,
// picks the value element inside the plist root (or the root itself), and lets XMLReader walk it
// recursively; the first error is kept and handed to the caller. writeXML emits a fixed prologue,
// then XMLWriter recurses through the Value and appends text directly to the output, escaping
// strings and keys on the way. Both directions count depth as they descend and stop at the shared
// limit.
const char* name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }
bool isNamed(xmlNodePtr node, const char* n) { return std::strcmp(name(node), n) == 0; }

// Empty text counts as blank. Only XML's four white-space characters qualify, so a no-break space
// between elements is treated as stray text.
bool isBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

// XML's white space.
std::string_view trim(std::string_view text) { return trimmedView(text, " \t\n\r"); }

class XMLReader {
public:
    std::string error;

    // Containers and booleans are handled first because they check their own children; what
    // remains is a leaf, whose text() refuses child elements. Names match exactly, so <Dict> is
    // unknown. Any failure returns up through the recursion without a partial tree.
    std::optional<Value> element(xmlNodePtr node, int depth) {
        if (depth > PropertyList::kMaxDepth) return fail("nesting deeper than the limit");
        if (isNamed(node, "dict")) return dictionary(node, depth);
        if (isNamed(node, "array")) {
            Value::Array items;
            for (xmlNodePtr child = node->children; child; child = child->next) {
                if (!acceptBetweenElements(child)) return std::nullopt;
                if (child->type != XML_ELEMENT_NODE) continue;
                std::optional<Value> item = element(child, depth + 1);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return Value(std::move(items));
        }
        if (isNamed(node, "true") || isNamed(node, "false")) {
            // Blank text and comments are allowed inside. For stray text acceptBetweenElements()
            // has already recorded its own message and fail() keeps that one, so the message here
            // appears for a child element.
            for (xmlNodePtr child = node->children; child; child = child->next)
                if (!acceptBetweenElements(child) || child->type == XML_ELEMENT_NODE)
                    return fail(std::string("<") + name(node) + "> must be empty");
            return Value(isNamed(node, "true"));
        }
        std::string content;
        if (!text(node, content)) return std::nullopt;
        // Strings keep their surrounding white space, since it is content. Numbers and dates are
        // trimmed before parsing.
        if (isNamed(node, "string")) return Value(std::move(content));
        if (isNamed(node, "integer")) return integer(content);
        if (isNamed(node, "real")) return real(content);
        if (isNamed(node, "date")) {
            std::optional<double> seconds = parseISO8601(trim(content));
            if (!seconds) return fail("bad date \"" + std::string(trim(content)) + "\"");
            return Value(Date(*seconds));
        }
        if (isNamed(node, "data")) {
            std::optional<Data> bytes = Data::fromBase64(content);
            if (!bytes) return fail("bad Base64 in <data>");
            return Value(std::move(*bytes));
        }
        // Reached when a key stands in an array, at the root or where a value belongs: in
        // <dict><key>a</key><key>b</key></dict> the second key is read as the value of the first.
        if (isNamed(node, "key")) return fail("<key> outside a dictionary");
        return fail(std::string("unknown element <") + name(node) + ">");
    }

private:
    std::nullopt_t fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return std::nullopt;
    }

    // Between elements only blank text, comments and processing instructions may appear.
    bool acceptBetweenElements(xmlNodePtr node) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                return true;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (node->content && !isBlank(reinterpret_cast<const char*>(node->content))) {
                    fail("unexpected text in <" + std::string(name(node->parent)) + ">");
                    return false;
                }
                return true;
            default:
                fail("unexpected content in a property list");
                return false;
        }
    }

    // The text of a leaf element; entity references other than the predefined ones are refused.
    bool text(xmlNodePtr node, std::string& out) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            switch (child->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    // Appends because one element's text may be split over several nodes: a<!-- x
                    // -->b gives "ab".
                    if (child->content) out += reinterpret_cast<const char*>(child->content);
                    break;
                case XML_COMMENT_NODE:
                case XML_PI_NODE:
                    break;
                // The parser runs without entity substitution, so a reference to an entity
                // declared in the document stays a node of its own and is stopped here before it
                // can expand.
                case XML_ENTITY_REF_NODE:
                    fail("entity references are not supported");
                    return false;
                default:
                    fail(std::string("unexpected element inside <") + name(node) + ">");
                    return false;
            }
        }
        return true;
    }

    std::optional<Value> dictionary(xmlNodePtr node, int depth) {
        Value::Dictionary entries;
        // Tells what comes next: unset means a key is expected, set means a value is. An optional
        // is needed because <key></key> is a valid empty key, which an empty string could not tell
        // apart from no key.
        std::optional<std::string> key;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (!acceptBetweenElements(child)) return std::nullopt;
            if (child->type != XML_ELEMENT_NODE) continue;
            if (!key) {
                if (!isNamed(child, "key"))
                    return fail(std::string("<") + name(child) + "> where a <key> belongs");
                std::string k;
                if (!text(child, k)) return std::nullopt;
                key = std::move(k);
                continue;
            }
            std::optional<Value> item = element(child, depth + 1);
            if (!item) return std::nullopt;
            // A repeated key replaces the earlier value.
            entries[*key] = std::move(*item);
            key.reset();
        }
        // The children ended while a value was still expected.
        if (key) return fail("<key>" + *key + "</key> without a value");
        return Value(std::move(entries));
    }

    std::optional<Value> integer(std::string_view text) {
        text = trim(text);
        bool negative = false;
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        // The sign is already gone, so -0x10 is read as -16. A bare 0x is too short for this
        // branch and fails as decimal, because parsing stops at the x.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        std::uint64_t magnitude = 0;
        // Parsing into an unsigned type accepts no sign of its own, so a second one, as in --5, is
        // an error. The end check below rejects trailing text such as 12abc.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return fail("bad integer \"" + std::string(text) + "\"");
        if (negative) {
            // The negative range reaches one further than the positive: 9223372036854775808 is
            // allowed here and gives the smallest 64-bit integer. Subtracting from zero in
            // unsigned arithmetic avoids the signed overflow that negating it would cause.
            if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return fail("integer out of range");
            return Value(static_cast<long long>(0 - magnitude));
        }
        // Values above the signed range keep their bits, as unsigned 64-bit numbers do on the platform.
        return Value(static_cast<unsigned long long>(magnitude));
    }

    std::optional<Value> real(std::string_view text) {
        text = trim(text);
        std::string lower = asciiLower(text);
        if (lower == "nan") return Value(std::nan(""));
        if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
            return Value(INFINITY);
        if (lower == "-inf" || lower == "-infinity") return Value(-INFINITY);
        std::string_view digits = text;
        // from_chars takes no leading plus, so +1.5 has to become 1.5 first.
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        double number = 0;
        // Independent of the locale, so the decimal separator is a point. A number too large for a
        // double, such as 1e999, reports an error and is refused.
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return fail("bad real \"" + std::string(text) + "\"");
        return Value(number);
    }
};

// XML 1.0 carries tab, line feed, carriage return and everything from U+0020 except U+FFFE and U+FFFF.
bool appendEscaped(std::string& out, const std::string& text, std::string& error) {
    // Validation comes first because the byte tests below assume well-formed sequences.
    if (!isValidUtf8(text)) {
        error = "a string is not valid UTF-8";
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            error = "a string holds a control character that XML cannot carry";
            return false;
        }
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF. In valid UTF-8 the byte EF only begins a
        // character, so this cannot match across two neighbours.
        if (u == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
             static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            error = "a string holds a non-character that XML cannot carry";
            return false;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            // XML forbids a raw ]]> in text, and escaping each > covers that without looking back.
            // Quotes can stay as they are because this text goes between tags, not into
            // attributes.
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;  // a literal one would be read back as a line feed
            default:
                out += c;
        }
    }
    return true;
}

std::string realText(double number) {
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

class XMLWriter {
public:
    // The writer is built as an aggregate from two strings, so the order of these members matters:
    // swapping them would still compile and send the document into the error message.
    std::string& out;
    std::string& error;

    // The depth is both the nesting count and the number of tabs. Text is appended as the walk
    // proceeds, so after a failure the output holds an incomplete document.
    bool value(const Value& v, int depth) {
        if (depth > PropertyList::kMaxDepth) {
            error = "nesting deeper than the limit";
            return false;
        }
        switch (v.kind()) {
            case Value::Kind::Null:
                error = "a property list cannot hold a null value";
                return false;
            case Value::Kind::Bool:
                line(depth, v.boolValue() ? "<true/>" : "<false/>");
                return true;
            case Value::Kind::Integer:
                line(depth, "<integer>" + std::to_string(v.integerValue()) + "</integer>");
                return true;
            case Value::Kind::Real:
                line(depth, "<real>" + realText(v.doubleValue()) + "</real>");
                return true;
            case Value::Kind::Date:
                line(depth, "<date>" + formatISO8601(v.date()->timeIntervalSince1970()) + "</date>");
                return true;
            case Value::Kind::String:
                // Strings and keys can contain markup characters and go through tagged(); the
                // other scalars are written by line(), which does not escape.
                return tagged(depth, "string", *v.string());
            case Value::Kind::Data: {
                std::string encoded = v.data()->base64();
                if (encoded.empty()) {
                    line(depth, "<data></data>");
                    return true;
                }
                line(depth, "<data>");
                // The last piece may be shorter: 100 characters give lines of 68 and 32. They are
                // indented like the tag, not one level deeper.
                for (std::size_t at = 0; at < encoded.size(); at += kDataLine)
                    line(depth, encoded.substr(at, kDataLine));
                line(depth, "</data>");
                return true;
            }
            case Value::Kind::Array: {
                const Value::Array& items = *v.arrayValue();
                if (items.empty()) {
                    line(depth, "<array/>");
                    return true;
                }
                line(depth, "<array>");
                for (const Value& item : items)
                    if (!value(item, depth + 1)) return false;
                line(depth, "</array>");
                return true;
            }
            case Value::Kind::Dictionary: {
                const Value::Dictionary& entries = *v.dictionaryValue();
                if (entries.empty()) {
                    line(depth, "<dict/>");
                    return true;
                }
                line(depth, "<dict>");
                for (const auto& [key, item] : entries) {
                    // Key and value are written side by side at the same level, the alternation
                    // that XMLReader::dictionary() depends on.
                    if (!tagged(depth + 1, "key", key) || !value(item, depth + 1)) return false;
                }
                line(depth, "</dict>");
                return true;
            }
        }
        return false;
    }

private:
    static constexpr std::size_t kDataLine = 68;

    void line(int depth, std::string_view text) {
        out.append(static_cast<std::size_t>(depth), '\t');
        out += text;
        out += '\n';
    }

    // Opening tag, text and closing tag stay on one line, because a line break or tab added inside
    // would become part of the string when read back.
    bool tagged(int depth, const char* tag, const std::string& text) {
        out.append(static_cast<std::size_t>(depth), '\t');
        out += '<';
        out += tag;
        out += '>';
        if (!appendEscaped(out, text, error)) return false;
        out += "</";
        out += tag;
        out += ">\n";
        return true;
    }
};

}  // namespace

std::optional<Value> readXML(const std::uint8_t* bytes, std::size_t length, std::string& error) {
    if (length == 0) {
        error = "empty property list";
        return std::nullopt;
    }
    // xmlCtxtReadMemory takes the length as an int, so anything larger must be refused before the
    // cast.
    if (length > static_cast<std::size_t>(INT_MAX)) {
        error = "property list too large";
        return std::nullopt;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        error = "out of memory";
        return std::nullopt;
    }
    // No network, no external DTD, no entity substitution: the document is read as it stands.
    xmlDocPtr doc =
        xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes), static_cast<int>(length), nullptr,
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        // The error record belongs to the context, so its message and line are copied before the
        // context is freed.
        const xmlError* last = xmlCtxtGetLastError(context);
        std::string message = last && last->message ? last->message : "not well-formed";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        error = "XML: " + message;
        if (last && last->line > 0) error += " (line " + std::to_string(last->line) + ")";
        xmlFreeParserCtxt(context);
        return std::nullopt;
    }
    std::optional<Value> result;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    XMLReader reader;
    if (root && isNamed(root, "plist")) {
        xmlNodePtr top = nullptr;
        for (xmlNodePtr child = root->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (top) {
                // Clearing the choice skips the conversion, and the message set here keeps the
                // branch below from reporting that there is no value.
                reader.error = "<plist> holds more than one value";
                top = nullptr;
                break;
            }
            top = child;
        }
        if (top) {
            result = reader.element(top, 1);
        } else if (reader.error.empty()) {
            reader.error = "<plist> holds no value";
        }
    } else if (root) {
        result = reader.element(root, 1);
    } else {
        reader.error = "no root element";
    }
    if (!result) error = reader.error.empty() ? "not a property list" : reader.error;
    // Values and messages hold copies of the node text, so the document can go now. Success and
    // failure both pass here, which frees document and context once each.
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return result;
}

// Replaces whatever the output held. It is a complete document only when the result is true.
bool writeXML(const Value& value, std::string& out, std::string& error) {
    out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    XMLWriter writer{out, error};
    if (!writer.value(value, 0)) return false;
    out += "</plist>\n";
    return true;
}

}  // namespace platform::propertylist
