#pragma once
// A property-list / JSON value that keeps its kind: null, bool, integer, real, string, data, date,
// array or dictionary. A number is never a string and an absent key is never false.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Date.h"

namespace platform {

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : _kind(Kind::Bool), _int(b ? 1 : 0) {}
    Value(int i) : _kind(Kind::Integer), _int(i) {}
    Value(long i) : _kind(Kind::Integer), _int(i) {}
    Value(long long i) : _kind(Kind::Integer), _int(i) {}
    Value(unsigned i) : _kind(Kind::Integer), _int(i) {}
    Value(unsigned long i) : _kind(Kind::Integer), _int(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : _kind(Kind::Integer), _int(static_cast<std::int64_t>(i)) {}
    Value(double d) : _kind(Kind::Real), _real(d) {}
    Value(float d) : _kind(Kind::Real), _real(d) {}
    Value(const char* s) : _kind(Kind::String), _string(s ? s : "") {}
    Value(std::string s) : _kind(Kind::String), _string(std::move(s)) {}
    Value(std::string_view s) : _kind(Kind::String), _string(s) {}
    Value(platform::Data d);
    Value(platform::Date d) : _kind(Kind::Date), _real(d.timeIntervalSince1970()) {}
    Value(Array a);
    Value(Dictionary d);

    static Value array(std::initializer_list<Value> items = {});
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {});

    Value(const Value& other);
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept = default;
    ~Value();

    Kind kind() const { return _kind; }
    bool isNull() const { return _kind == Kind::Null; }
    bool isBool() const { return _kind == Kind::Bool; }
    bool isInteger() const { return _kind == Kind::Integer; }
    bool isReal() const { return _kind == Kind::Real; }
    bool isNumber() const { return _kind == Kind::Bool || _kind == Kind::Integer || _kind == Kind::Real; }
    bool isString() const { return _kind == Kind::String; }
    bool isData() const { return _kind == Kind::Data; }
    bool isDate() const { return _kind == Kind::Date; }
    bool isArray() const { return _kind == Kind::Array; }
    bool isDictionary() const { return _kind == Kind::Dictionary; }

    // Loose readings, as the platform's number and string objects answer them: numbers convert,
    // numeric strings are read from their leading number, anything else reads as 0 / false / "".
    bool boolValue() const;
    std::int64_t integerValue() const;
    int intValue() const { return static_cast<int>(integerValue()); }
    double doubleValue() const;
    // The text of a string, or the description of a number; "" for other kinds.
    std::string stringValue() const;

    // Strict readings: the value only when it has that kind.
    const std::string* string() const { return _kind == Kind::String ? &_string : nullptr; }
    const platform::Data* data() const;
    std::optional<platform::Date> date() const;
    const Array* arrayValue() const;
    Array* arrayValue();
    const Dictionary* dictionaryValue() const;
    Dictionary* dictionaryValue();

    // Dictionary access. operator[] on a missing key (or a non-dictionary) yields a shared null.
    const Value& operator[](const std::string& key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string(key)]; }
    bool contains(const std::string& key) const;
    const Value* find(const std::string& key) const;
    // Sets a key, turning a null value into a dictionary first.
    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    // Array access. at() out of range yields a shared null.
    const Value& at(std::size_t index) const;
    // Appends, turning a null value into an array first.
    void append(Value value);

    // Element count of an array or dictionary, byte count of data and strings, 0 otherwise.
    std::size_t size() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    Kind _kind = Kind::Null;
    std::int64_t _int = 0;
    double _real = 0;
    std::string _string;
    std::unique_ptr<platform::Data> _data;
    std::unique_ptr<Array> _array;
    std::unique_ptr<Dictionary> _dictionary;
};

}  // namespace platform
