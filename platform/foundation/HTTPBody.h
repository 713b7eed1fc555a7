#pragma once
// Request bodies and headers that callers build by hand: URL-encoded forms with ordered fields, multipart
// forms with fields and files, and byte ranges.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Data.h"
#include "platform/foundation/URLRequest.h"

namespace platform {

class HTTPBody {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // "a=1&b=x+y" in field order: letters, digits and "*-._" stay, a space becomes '+', everything else
    // is %XX (upper case).
    static std::string formURLEncodedString(const Fields& fields);
    static std::string formURLEncode(const std::string& text);
    // Makes `request` a POST of the fields as application/x-www-form-urlencoded.
    static void setFormBody(URLRequest& request, const Fields& fields);

    // "bytes=FROM-TO", or "bytes=FROM-" when `to` is absent (both inclusive).
    static std::string rangeHeaderValue(std::uint64_t from, std::optional<std::uint64_t> to = std::nullopt);
    static void setRange(URLRequest& request, std::uint64_t from,
                         std::optional<std::uint64_t> to = std::nullopt);
};

// A multipart/form-data body. Parts keep the order they were added in.
class MultipartFormData {
public:
    // A random boundary that the parts are checked against when the body is built.
    MultipartFormData();
    explicit MultipartFormData(std::string boundary);

    void addField(const std::string& name, const std::string& value);
    void addFile(const std::string& name, const std::string& fileName, const std::string& mimeType,
                 Data content);

    const std::string& boundary() const { return _boundary; }
    // "multipart/form-data; boundary=..." (call after the parts are added: building may change the boundary
    // when a part happens to contain it).
    std::string contentType();
    Data body();
    // Makes `request` a POST of this body with its Content-Type.
    void applyTo(URLRequest& request);

private:
    struct Part {
        std::string name;
        std::optional<std::string> fileName;
        std::string mimeType;
        Data content;
    };
    void ensureBoundaryIsUnique();

    std::string _boundary;
    bool _explicitBoundary = false;
    std::vector<Part> _parts;
};

}  // namespace platform
