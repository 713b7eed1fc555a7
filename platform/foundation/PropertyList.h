#pragma once
// Property lists: XML and binary ("bplist00") encodings of a platform::Value tree, in memory and in files.
// Reading detects the format. Malformed input is an error with a message, never a crash.
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Value.h"

namespace platform {

class PropertyList {
public:
    enum class Format { XML, Binary };

    // Parses either format (binary when the bytes start with "bplist00"). On failure returns nullopt and,
    // when `error` is given, a message saying what is wrong. `format` receives the detected format.
    static std::optional<Value> read(const void* bytes, std::size_t length, std::string* error = nullptr,
                                     Format* format = nullptr);
    static std::optional<Value> read(const Data& data, std::string* error = nullptr,
                                     Format* format = nullptr);

    // Encodes a tree. Fails (nullopt) for what a property list cannot hold: null values, strings that are
    // not UTF-8 (and, in XML, control characters that XML 1.0 cannot carry), trees nested too deeply.
    static std::optional<Data> write(const Value& value, Format format, std::string* error = nullptr);

    // Reads a file in either format.
    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr,
                                         Format* format = nullptr);
    // Reads a file whose root is a dictionary: nullopt for an empty path, a file that cannot be read or
    // parsed, or any other root.
    static std::optional<Value> readDictionaryFile(const std::string& path);
    // Encodes and writes a file atomically (a temporary file beside it, then a rename): on any failure the
    // previous file is left as it was.
    static bool writeFile(const Value& value, const std::string& path, Format format = Format::XML,
                          std::string* error = nullptr);

    // Nesting deeper than this is refused when reading and writing.
    static constexpr int kMaxDepth = 512;
};

}  // namespace platform
