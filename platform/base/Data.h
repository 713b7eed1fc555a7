#pragma once
// Bytes owned by value: the platform's data object.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Data {
public:
    Data() = default;
    explicit Data(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}
    Data(const void* bytes, std::size_t length);
    static Data fromString(std::string_view text);

    const std::uint8_t* bytes() const { return _bytes.data(); }
    std::uint8_t* mutableBytes() { return _bytes.data(); }
    std::size_t length() const { return _bytes.size(); }
    bool empty() const { return _bytes.empty(); }
    const std::vector<std::uint8_t>& vector() const { return _bytes; }
    std::vector<std::uint8_t>& vector() { return _bytes; }
    std::string toString() const { return std::string(_bytes.begin(), _bytes.end()); }

    void append(const void* bytes, std::size_t length);
    void append(const Data& other) { append(other.bytes(), other.length()); }

    // Hex text of the bytes; upper-case letters when asked.
    std::string hexString(bool upperCase = false) const;
    // Parses hex in either letter case; nullopt on an odd length or a non-hex character.
    static std::optional<Data> fromHex(std::string_view hex);
    std::string base64() const;
    // Standard Base64 (padding optional, whitespace ignored); nullopt on any other character.
    static std::optional<Data> fromBase64(std::string_view text);

    friend bool operator==(const Data&, const Data&) = default;

private:
    std::vector<std::uint8_t> _bytes;
};

}  // namespace platform
