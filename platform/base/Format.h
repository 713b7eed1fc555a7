#pragma once
// stringWithFormat: printf conversions plus %@, so the system's format texts are used as they stand.
//
//   stringWithFormat("vexo://%d|%@|%@|", 3, name, value)
//
// Conversions: d i u o x X c C s @ f F e E g G a A p %, with flags (- + space # 0), width, precision,
// `*` for either, the length modifiers hh h l ll q L z j t (read and otherwise ignored: every argument
// carries its own type) and positional arguments ("%2$@", "%1$*2$d").
//
// Arguments are captured by FormatArg: integers of any width, floating point, strings (std::string,
// std::string_view, const char*), platform::Value, pointers and nullptr. The caller's objects must
// outlive the call, which they do for arguments written in the call itself.
//
// %@ prints a description: strings as they stand, numbers as text, a null string or Value as
// "(null)", arrays and dictionaries in the platform's property-list description form.
// %s and %@ count width and precision in characters, never cutting a UTF-8 sequence.
//
// Mismatches never crash: an integer conversion given a real prints it truncated, a real conversion given
// an integer prints its value, a string or Value given to a numeric conversion prints its numeric reading
// (a numeric string reads as its number, other text as 0), %s given a number prints its text, and a
// conversion with no argument left prints nothing. %n writes nothing. An unknown conversion is copied
// as it stands.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class Value;

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, String, NullString, ValueRef, Pointer };

    FormatArg(bool v) : _kind(Kind::Signed), _int(v ? 1 : 0), _bytes(sizeof(int)) {}
    FormatArg(char v) : _kind(Kind::Signed), _int(static_cast<unsigned char>(v)), _bytes(sizeof(int)) {}
    FormatArg(char16_t v) : _kind(Kind::Unsigned), _int(v), _bytes(sizeof(int)) {}
    FormatArg(char32_t v) : _kind(Kind::Unsigned), _int(v), _bytes(sizeof(int)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, char16_t> &&
                                            !std::is_same_v<T, char32_t>,
                                        int> = 0>
    FormatArg(T v)
        : _kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned),
          _int(static_cast<std::int64_t>(v)),
          _bytes(sizeof(T) < sizeof(int) ? sizeof(int) : sizeof(T)) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(double v) : _kind(Kind::Real), _real(v) {}
    FormatArg(float v) : _kind(Kind::Real), _real(v) {}
    FormatArg(long double v) : _kind(Kind::Real), _real(static_cast<double>(v)) {}
    FormatArg(const char* s) : _kind(s ? Kind::String : Kind::NullString), _string(s ? s : "") {}
    FormatArg(const std::string& s) : _kind(Kind::String), _string(s) {}
    FormatArg(std::string_view s) : _kind(Kind::String), _string(s) {}
    // Only a Value itself: a temporary converted to Value would not outlive the argument list.
    template <class V, std::enable_if_t<std::is_same_v<V, Value>, int> = 0>
    FormatArg(const V& v) : _kind(Kind::ValueRef), _value(&v) {}
    FormatArg(std::nullptr_t) : _kind(Kind::Pointer), _pointer(nullptr) {}
    template <class T>
    FormatArg(const T* p) : _kind(Kind::Pointer), _pointer(p) {}

    Kind kind() const { return _kind; }
    std::int64_t integer() const { return _int; }
    // Size in bytes of the integer the caller passed (at least sizeof(int), as varargs promote).
    std::size_t integerBytes() const { return _bytes; }
    double real() const { return _real; }
    std::string_view string() const { return _string; }
    const Value* value() const { return _value; }
    const void* pointer() const { return _pointer; }

private:
    Kind _kind;
    std::int64_t _int = 0;
    std::size_t _bytes = 0;
    double _real = 0;
    std::string_view _string;
    const Value* _value = nullptr;
    const void* _pointer = nullptr;
};

// The formatter behind stringWithFormat, for callers that hold their arguments in an array.
std::string stringWithFormatArgs(std::string_view format, const FormatArg* args, std::size_t count);

template <class... Args>
std::string stringWithFormat(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return stringWithFormatArgs(format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return stringWithFormatArgs(format, list, sizeof...(Args));
    }
}

// The description %@ prints for a value.
std::string describeValue(const Value& value);

}  // namespace platform
