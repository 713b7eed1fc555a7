#pragma once
// What a load answered: the URL after redirects, the content's type, length and encoding; for HTTP also the
// status and the header fields. Delegates receive a shared URLResponse; HTTP loads give an HTTPURLResponse.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/URLRequest.h"

namespace platform {

class URLResponse {
public:
    URLResponse(std::string url, std::string mimeType, std::int64_t expectedContentLength,
                std::string textEncodingName);
    virtual ~URLResponse() = default;

    const std::string& URL() const { return _url; }
    // Lower-case type without parameters ("text/html"); "" when unknown.
    const std::string& MIMEType() const { return _mimeType; }
    // Bytes announced by the reply; -1 when unknown.
    std::int64_t expectedContentLength() const { return _expectedContentLength; }
    // The charset parameter of the content type ("utf-8", "gbk"); "" when none.
    const std::string& textEncodingName() const { return _textEncodingName; }
    // The file name to save the content as: Content-Disposition's, else the URL's last path component,
    // else "Unknown".
    virtual std::string suggestedFilename() const;

private:
    std::string _url;
    std::string _mimeType;
    std::int64_t _expectedContentLength;
    std::string _textEncodingName;
};

class HTTPURLResponse : public URLResponse {
public:
    HTTPURLResponse(std::string url, int statusCode, HTTPHeaderFields headerFields);

    int statusCode() const { return _statusCode; }
    // Header fields as received; `value()` looks a name up in any letter case.
    const HTTPHeaderFields& allHeaderFields() const { return _headers; }
    std::string valueForHTTPHeaderField(const std::string& field) const { return _headers.value(field); }
    std::string suggestedFilename() const override;

private:
    int _statusCode;
    HTTPHeaderFields _headers;
};

}  // namespace platform
