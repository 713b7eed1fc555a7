#include "platform/foundation/HTTPBody.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/base/PercentEscape.h"

namespace platform {

namespace {

std::string randomBoundary() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[64];
    std::snprintf(text, sizeof text, "----KesuFormBoundary%016llx",
                  static_cast<unsigned long long>(generator()));
    return text;
}

// Names and file names go inside quotes: escape what would end the quote or the header line.
std::string quotedParameter(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

bool contains(const Data& data, const std::string& needle) {
    const auto* begin = reinterpret_cast<const char*>(data.bytes());
    return std::search(begin, begin + data.length(), needle.begin(), needle.end()) != begin + data.length();
}

}  // namespace

std::string HTTPBody::formURLEncode(const std::string& text) {
    // Spaces are kept through the escaping and then become "+".
    std::string out = addPercentEscapesKeeping(text, "*-._ ");
    std::replace(out.begin(), out.end(), ' ', '+');
    return out;
}

std::string HTTPBody::formURLEncodedString(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += formURLEncode(name) + "=" + formURLEncode(value);
    }
    return out;
}

void HTTPBody::setFormBody(URLRequest& request, const Fields& fields) {
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(Data::fromString(formURLEncodedString(fields)));
}

std::string HTTPBody::rangeHeaderValue(std::uint64_t from, std::optional<std::uint64_t> to) {
    std::string value = "bytes=" + std::to_string(from) + "-";
    if (to) value += std::to_string(*to);
    return value;
}

void HTTPBody::setRange(URLRequest& request, std::uint64_t from, std::optional<std::uint64_t> to) {
    request.setValue(rangeHeaderValue(from, to), "Range");
}

MultipartFormData::MultipartFormData() : _boundary(randomBoundary()) {}

MultipartFormData::MultipartFormData(std::string boundary)
    : _boundary(std::move(boundary)), _explicitBoundary(true) {}

void MultipartFormData::addField(const std::string& name, const std::string& value) {
    _parts.push_back({name, std::nullopt, "", Data::fromString(value)});
}

void MultipartFormData::addFile(const std::string& name, const std::string& fileName,
                                const std::string& mimeType, Data content) {
    _parts.push_back(
        {name, fileName, mimeType.empty() ? "application/octet-stream" : mimeType, std::move(content)});
}

void MultipartFormData::ensureBoundaryIsUnique() {
    // A caller's own boundary is kept as given; a random one is redrawn until no part contains it.
    for (int attempt = 0; attempt < 16 && !_explicitBoundary; ++attempt) {
        bool clash = std::any_of(_parts.begin(), _parts.end(),
                                 [&](const Part& p) { return contains(p.content, _boundary); });
        if (!clash) return;
        _boundary = randomBoundary();
    }
}

std::string MultipartFormData::contentType() {
    ensureBoundaryIsUnique();
    return "multipart/form-data; boundary=" + _boundary;
}

Data MultipartFormData::body() {
    ensureBoundaryIsUnique();
    Data out;
    auto append = [&](const std::string& text) { out.append(text.data(), text.size()); };
    for (const Part& part : _parts) {
        append("--" + _boundary + "\r\n");
        append("Content-Disposition: form-data; name=\"" + quotedParameter(part.name) + "\"");
        if (part.fileName) append("; filename=\"" + quotedParameter(*part.fileName) + "\"");
        append("\r\n");
        if (part.fileName) append("Content-Type: " + part.mimeType + "\r\n");
        append("\r\n");
        out.append(part.content);
        append("\r\n");
    }
    append("--" + _boundary + "--\r\n");
    return out;
}

void MultipartFormData::applyTo(URLRequest& request) {
    request.setHTTPMethod("POST");
    request.setValue(contentType(), "Content-Type");
    request.setHTTPBody(body());
}

}  // namespace platform
