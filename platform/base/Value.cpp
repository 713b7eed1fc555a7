/*
 * Stores one node of a property-list style tree, where _kind selects the member that counts: _int
 * for booleans and integers, _real for reals and dates, and owning pointers for data, arrays and
 * dictionaries. Copying a node copies its whole subtree, so two values share no child nodes. Loose
 * readers convert by a switch on _kind, while strict ones give an empty answer for the wrong kind.
 * Look-ups that return a reference fall back to one shared null, so they can be chained through
 * missing keys.
 */
#include "platform/base/Value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
const Value& sharedNull() {
    // Created on first use and kept until the program ends, so a reference to it can be handed out
    // for a missing entry.
    static const Value null;
    return null;
}

// Skips leading white space as the platform's numeric string readers do.
const char* skipSpace(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}
}  // namespace

Value::Value(platform::Data d) : _kind(Kind::Data), _data(std::make_unique<platform::Data>(std::move(d))) {}
Value::Value(Array a) : _kind(Kind::Array), _array(std::make_unique<Array>(std::move(a))) {}
Value::Value(Dictionary d) : _kind(Kind::Dictionary), _dictionary(std::make_unique<Dictionary>(std::move(d))) {}

Value Value::array(std::initializer_list<Value> items) {
    // The elements of an initializer list are const, so each item is copied here, subtree
    // included, even when the caller passes temporaries.
    return Value(Array(items));
}

Value Value::dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
    return Value(Dictionary(items));
}

Value::Value(const Value& other)
    : _kind(other._kind), _int(other._int), _real(other._real), _string(other._string) {
    // The owning pointers cannot be copied, so each object present is cloned. Copying an array or
    // dictionary comes back to this constructor for every child.
    if (other._data) _data = std::make_unique<platform::Data>(*other._data);
    if (other._array) _array = std::make_unique<Array>(*other._array);
    if (other._dictionary) _dictionary = std::make_unique<Dictionary>(*other._dictionary);
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // The copy is complete before the old content is released, so assigning a value one of its
        // own children works, and an exception while copying leaves this value unchanged.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value::~Value() = default;

bool Value::boolValue() const {
    switch (_kind) {
        case Kind::Bool:
        case Kind::Integer: return _int != 0;
        case Kind::Real: return _real != 0;
        case Kind::String: {
            // "YES", "true", or a non-zero leading number, as the platform's string reader.
            const char* p = skipSpace(_string.c_str());
            // A sign and then leading zeros are passed over, so "-007" is true because of its 7
            // while "000" and "" are false. The terminating zero byte ends each of these steps.
            if (*p == '+' || *p == '-') ++p;
            if (*p == 'Y' || *p == 'y' || *p == 'T' || *p == 't') return true;
            while (*p == '0') ++p;
            return *p >= '1' && *p <= '9';
        }
        default: return false;
    }
}

std::int64_t Value::integerValue() const {
    switch (_kind) {
        case Kind::Bool:
        case Kind::Integer: return _int;
        case Kind::Real:
            if (std::isnan(_real)) return 0;
            // Converting a double outside the 64-bit range is undefined, so the limits sit a
            // little inside 2^63 (about 9.223e18) and everything beyond them saturates. Values
            // between them lose their fraction: -2.7 gives -2.
            if (_real >= 9.2e18) return INT64_MAX;
            if (_real <= -9.2e18) return INT64_MIN;
            return static_cast<std::int64_t>(_real);
        case Kind::String: {
            const char* p = skipSpace(_string.c_str());
            // Reading stops at the first character that is not part of the number: "12abc" gives
            // 12 and "abc" gives 0. Numbers too large for 64 bits saturate.
            return std::strtoll(p, nullptr, 10);
        }
        default: return 0;
    }
}

double Value::doubleValue() const {
    switch (_kind) {
        case Kind::Bool:
        case Kind::Integer: return static_cast<double>(_int);
        case Kind::Real:
        // A date reads as its stored seconds here, whereas integerValue() and boolValue() give 0
        // and false for it.
        case Kind::Date: return _real;
        case Kind::String: return std::strtod(skipSpace(_string.c_str()), nullptr);
        default: return 0;
    }
}

std::string Value::stringValue() const {
    switch (_kind) {
        case Kind::String: return _string;
        case Kind::Bool:
        case Kind::Integer: return std::to_string(_int);
        case Kind::Real: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", _real);
            // Prefer the shortest text that reads back the same.
            for (int precision = 1; precision <= 17; ++precision) {
                char shorter[64];
                std::snprintf(shorter, sizeof shorter, "%.*g", precision, _real);
                // 0.25 fails at one digit, which prints "0.2", and is returned at two as "0.25".
                // NaN equals nothing, itself included, so it leaves the loop and takes the text
                // already in buffer.
                if (std::strtod(shorter, nullptr) == _real) return shorter;
            }
            return buffer;
        }
        default: return "";
    }
}

const platform::Data* Value::data() const {
    return _kind == Kind::Data ? _data.get() : nullptr;
}

std::optional<platform::Date> Value::date() const {
    if (_kind != Kind::Date) return std::nullopt;
    return platform::Date(_real);
}

const Value::Array* Value::arrayValue() const {
    return _kind == Kind::Array ? _array.get() : nullptr;
}

Value::Array* Value::arrayValue() {
    // The caller gets the array itself, still owned by this value, so changes made through the
    // pointer change this value.
    return _kind == Kind::Array ? _array.get() : nullptr;
}

const Value::Dictionary* Value::dictionaryValue() const {
    return _kind == Kind::Dictionary ? _dictionary.get() : nullptr;
}

Value::Dictionary* Value::dictionaryValue() {
    return _kind == Kind::Dictionary ? _dictionary.get() : nullptr;
}

const Value* Value::find(const std::string& key) const {
    if (_kind != Kind::Dictionary) return nullptr;
    auto it = _dictionary->find(key);
    // Map entries stay in place when other keys are added, so the pointer holds until this entry
    // is removed or the dictionary is replaced or destroyed.
    return it == _dictionary->end() ? nullptr : &it->second;
}

const Value& Value::operator[](const std::string& key) const {
    const Value* v = find(key);
    // A key stored with a null value reads the same as a missing one here; find() and contains()
    // tell them apart.
    return v ? *v : sharedNull();
}

bool Value::contains(const std::string& key) const {
    return find(key) != nullptr;
}

void Value::set(const std::string& key, Value value) {
    // Any other kind, not only null, is replaced by an empty dictionary and loses its content. The
    // new value was passed by value, so it survives even when it was copied from this one.
    if (_kind != Kind::Dictionary) *this = Value(Dictionary{});
    (*_dictionary)[key] = std::move(value);
}

void Value::remove(const std::string& key) {
    if (_kind == Kind::Dictionary) _dictionary->erase(key);
}

const Value& Value::at(std::size_t index) const {
    if (_kind != Kind::Array || index >= _array->size()) return sharedNull();
    return (*_array)[index];
}

void Value::append(Value value) {
    if (_kind != Kind::Array) *this = Value(Array{});
    // Growing the array may move its elements, so references and pointers obtained earlier from
    // at() or arrayValue() elements must not be kept across this call.
    _array->push_back(std::move(value));
}

std::size_t Value::size() const {
    switch (_kind) {
        case Kind::Array: return _array->size();
        case Kind::Dictionary: return _dictionary->size();
        case Kind::Data: return _data->length();
        // Counts UTF-8 bytes, not characters or UTF-16 units: a string holding only U+00E9 has
        // size 2.
        case Kind::String: return _string.size();
        default: return 0;
    }
}

bool operator==(const Value& a, const Value& b) {
    // Kinds must match before contents are compared, so true differs from 1 and the integer 1 from
    // the real 1.0. Arrays and dictionaries apply the same rule to their children.
    if (a._kind != b._kind) return false;
    switch (a._kind) {
        case Value::Kind::Null: return true;
        case Value::Kind::Bool:
        case Value::Kind::Integer: return a._int == b._int;
        case Value::Kind::Real:
        case Value::Kind::Date: return a._real == b._real;
        case Value::Kind::String: return a._string == b._string;
        case Value::Kind::Data: return *a._data == *b._data;
        case Value::Kind::Array: return *a._array == *b._array;
        case Value::Kind::Dictionary: return *a._dictionary == *b._dictionary;
    }
    return false;
}

}  // namespace platform
