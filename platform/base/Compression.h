#pragma once
// zlib compression: raw deflate, zlib streams and gzip files, with a cap on decompressed size so that a
// small hostile input cannot make a huge output.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"

namespace platform {

class Compression {
public:
    enum class Format {
        Raw,   // bare deflate data (RFC 1951)
        Zlib,  // zlib stream (RFC 1950)
        Gzip,  // gzip file (RFC 1952); decompression reads every member
    };

    // The default cap on decompressed bytes.
    static constexpr std::size_t kDefaultMaxOutput = 64u << 20;

    // Compresses at a zlib level from 0 (store) to 9 (smallest); -1 is zlib's default.
    static Data compress(const void* bytes, std::size_t length, Format format = Format::Zlib, int level = -1);
    static Data compress(const Data& data, Format format = Format::Zlib, int level = -1) {
        return compress(data.bytes(), data.length(), format, level);
    }
    static Data compress(std::string_view text, Format format = Format::Zlib, int level = -1) {
        return compress(text.data(), text.size(), format, level);
    }

    // Decompresses the whole input. nullopt (with an error text when asked) on damaged or truncated data,
    // bytes after the end of the stream, or an output larger than maxOutput.
    static std::optional<Data> decompress(const void* bytes, std::size_t length, Format format = Format::Zlib,
                                          std::size_t maxOutput = kDefaultMaxOutput,
                                          std::string* error = nullptr);
    static std::optional<Data> decompress(const Data& data, Format format = Format::Zlib,
                                          std::size_t maxOutput = kDefaultMaxOutput,
                                          std::string* error = nullptr) {
        return decompress(data.bytes(), data.length(), format, maxOutput, error);
    }

    static Data gzip(const Data& data, int level = -1) { return compress(data, Format::Gzip, level); }
    static std::optional<Data> gunzip(const Data& data, std::size_t maxOutput = kDefaultMaxOutput,
                                      std::string* error = nullptr) {
        return decompress(data, Format::Gzip, maxOutput, error);
    }
};

}  // namespace platform
