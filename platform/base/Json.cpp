/*
 * Converts JSON text to Values and back with nlohmann's library. For reading, Json::parse drives a
 * ValueBuilder, whose callbacks stack up open containers and attach each finished value to its
 * parent; a callback that returns false stops the parse, and the first error message is kept. For
 * writing, toJson turns a Value into a library tree, which Json::write then dumps. The round trip
 * is not exact: Data becomes base64 text and a Date becomes a number, and parsing yields a String
 * and a number for them.
 */
#include "platform/base/Json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace platform {

namespace {

using json = nlohmann::json;

// Builds a Value straight from the parser's events, so no intermediate tree is made and the depth is
// checked as the text is read.
class ValueBuilder : public nlohmann::json_sax<json> {
public:
    explicit ValueBuilder(std::size_t maxDepth) : _maxDepth(maxDepth) {}

    bool null() override { return add(Value()); }
    bool boolean(bool v) override { return add(Value(v)); }
    bool number_integer(number_integer_t v) override { return add(Value(static_cast<long long>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        // The parser reports non-negative integers here and negative ones through number_integer.
        // Up to 9223372036854775807 they stay exact integers; from 9223372036854775808 on they
        // become doubles and may lose low digits.
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return add(Value(static_cast<long long>(v)));
        }
        return add(Value(static_cast<double>(v)));
    }
    bool number_float(number_float_t v, const string_t&) override {
        if (!std::isfinite(v)) return fail("number out of range");
        return add(Value(static_cast<double>(v)));
    }
    bool string(string_t& v) override { return add(Value(std::move(v))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Value(Value::Dictionary())); }
    bool key(string_t& k) override {
        // Fills the slot of the innermost open object, where add() finds it when the value
        // arrives.
        _keys.back() = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Value::Array())); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        if (_error.empty()) _error = e.what();
        return false;
    }

    // Moves the root out, so call it once. It is set when the top-level value is complete, not
    // while containers are still open.
    std::optional<Value> result() { return _done ? std::optional<Value>(std::move(_root)) : std::nullopt; }
    const std::string& error() const { return _error; }

private:
    bool fail(const std::string& message) {
        if (_error.empty()) _error = message;
        return false;
    }
    bool add(Value v) {
        if (_stack.empty()) {
            _root = std::move(v);
            _done = true;
            return true;
        }
        Value& parent = _stack.back();
        if (parent.isArray())
            parent.arrayValue()->push_back(std::move(v));
        else
            (*parent.dictionaryValue())[_keys.back()] = std::move(v);
        return true;
    }
    bool open(Value container) {
        // Counts containers already open: with a limit of 2, "[[1]]" is accepted and a third '['
        // fails. Scalars do not count.
        if (_stack.size() >= _maxDepth)
            return fail("nesting deeper than " + std::to_string(_maxDepth) + " levels");
        _stack.push_back(std::move(container));
        _keys.emplace_back();
        return true;
    }
    // The container must leave both stacks before add() runs, so that its parent is on top. For
    // {"a":{"b":1}}, closing the inner object uncovers the key "a", and the object is stored under
    // it.
    bool close() {
        Value done = std::move(_stack.back());
        _stack.pop_back();
        _keys.pop_back();
        return add(std::move(done));
    }

    std::size_t _maxDepth;
    std::vector<Value> _stack;
    // Kept in step with _stack, one pending key per open container. Arrays have a slot that goes
    // unused.
    std::vector<std::string> _keys;
    Value _root;
    bool _done = false;
    std::string _error;
};

json toJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return nullptr;
        case Value::Kind::Bool:
            return value.boolValue();
        case Value::Kind::Integer:
            return value.integerValue();
        case Value::Kind::Real: {
            double d = value.doubleValue();
            // JSON cannot express NaN or infinity, so they are written as null.
            return std::isfinite(d) ? json(d) : json(nullptr);
        }
        case Value::Kind::String:
            return *value.string();
        case Value::Kind::Data:
            return value.data()->base64();
        case Value::Kind::Date:
            return value.date()->timeIntervalSince1970();
        case Value::Kind::Array: {
            json out = json::array();
            for (const Value& item : *value.arrayValue()) out.push_back(toJson(item));
            return out;
        }
        case Value::Kind::Dictionary: {
            json out = json::object();
            for (const auto& [key, item] : *value.dictionaryValue()) out[key] = toJson(item);
            return out;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> Json::parse(std::string_view text, std::string* error, std::size_t maxDepth) {
    // The reader takes a zero byte for the end of the text; in JSON one is never valid outside a string
    // (where it must be escaped), so refuse it rather than ignore what follows.
    if (text.find('\0') != std::string_view::npos) {
        if (error) *error = "zero byte in JSON text";
        return std::nullopt;
    }
    ValueBuilder builder(maxDepth);
    bool ok = false;
    try {
        // The final true makes the parser insist on the end of the text, so "{} x" fails instead
        // of yielding the object.
        ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = builder.error().empty() ? "malformed JSON" : builder.error();
        return std::nullopt;
    }
    return builder.result();
}

std::string Json::write(const Value& value, bool pretty) {
    try {
        // An indent of -1 gives one compact line. Non-ASCII text is written as UTF-8 rather than
        // escaped, and invalid UTF-8 is replaced by U+FFFD, where the default handler would throw.
        return toJson(value).dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception&) {
        // Still valid JSON, so a caller gets parseable text even when the conversion throws.
        return "null";
    }
}

}  // namespace platform
