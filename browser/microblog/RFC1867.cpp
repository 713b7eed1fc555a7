/*
 * Builds the upload body in memory: it first settles on a boundary, then writes the field parts,
 * the file part's headers, the file bytes and the closing delimiter. The boundary stays in
 * `_boundary`, so FORM_BOUNDARY() matches a body only until the next one is built.
 */
#include "browser/microblog/RFC1867.h"

#include <algorithm>
#include <string_view>

namespace microblog {

namespace {

constexpr std::string_view kCRLF = "\r\n";

bool occursIn(const std::string& boundary, const FormFields& fields, const platform::Data& data,
              const std::string& name, const std::string& filename, const std::string& contentType) {
    auto in = [&](std::string_view text) { return text.find(boundary) != std::string_view::npos; };
    for (const auto& [key, value] : fields) {
        if (in(key) || in(value)) return true;
    }
    if (in(name) || in(filename) || in(contentType)) return true;
    const auto* begin = data.bytes();
    const auto* end = begin + data.length();
    // The bytes are searched directly, so zero bytes do not stop the search; empty data gives no
    // match.
    return std::search(begin, end, boundary.begin(), boundary.end(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) != end;
}

}  // namespace

std::string RFC1867::nameValString(const FormFields& fields) const {
    std::string out;
    for (const auto& [key, value] : fields) {
        out += "--" + _boundary;
        out += kCRLF;
        out += "Content-Disposition: form-data; name=\"" + key + "\"";
        out += kCRLF;
        out += kCRLF;
        out += value;
        // This line end closes the value, so the next delimiter starts on its own line.
        out += kCRLF;
    }
    return out;
}

platform::Data RFC1867::getMultipartFormData(const FormFields& fields, const platform::Data& data,
                                             const std::string& name, const std::string& filename,
                                             const std::string& contentType) {
    // A boundary inside the data would end a part early; lengthen it until it occurs nowhere.
    _boundary = kDefaultBoundary;
    // Each try extends the default, giving "0194784892923x1", then "0194784892923x2", until
    // neither the texts nor the file contain it.
    for (unsigned suffix = 1; occursIn(_boundary, fields, data, name, filename, contentType); ++suffix) {
        _boundary = std::string(kDefaultBoundary) + "x" + std::to_string(suffix);
    }

    std::string head = nameValString(fields);
    head += "--" + _boundary;
    head += kCRLF;
    head += "Content-Disposition: form-data; name=\"" + name + "\";filename=\"" + filename + "\"";
    head += kCRLF;
    head += "Content-Type: " + contentType;
    head += kCRLF;
    // The empty line separates the part's headers from the file bytes.
    head += kCRLF;
    // The leading line break belongs to the delimiter, so it does not become part of the file.
    std::string tail = std::string(kCRLF) + "--" + _boundary + "--" + std::string(kCRLF);

    platform::Data body = platform::Data::fromString(head);
    body.append(data);
    body.append(tail.data(), tail.size());
    return body;
}

}  // namespace microblog
