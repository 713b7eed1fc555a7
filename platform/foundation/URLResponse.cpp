/*
 * Derives a response's MIME type, charset, expected length and suggested file name from its
 * headers and URL. The first three are worked out once, in the HTTPURLResponse constructor; the
 * file name is computed on each call, from Content-Disposition first and the URL path as the
 * fallback. Small parsers report a missing item as "" or -1, and the callers rely on that to
 * choose the next source.
 */
#include "platform/foundation/URLResponse.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/base/AsciiText.h"
#include "platform/base/PercentEscape.h"

namespace platform {

namespace {

// The size check keeps a lone quote character from counting as both the opening and the closing
// one.
std::string unquote(std::string s) {
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Parameters of a header value like `text/html; charset="utf-8"`, by lower-case name.
std::string parameter(const std::string& value, const std::string& name) {
    // Starts at the first semicolon, so the main value is never taken for a parameter. Only the
    // name found in the text is lowered; the name asked for must already be lower-case.
    std::size_t pos = value.find(';');
    while (pos != std::string::npos) {
        std::size_t next = value.find(';', pos + 1);
        std::string part =
            value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        std::size_t eq = part.find('=');
        if (eq != std::string::npos && asciiLower(trimmed(part.substr(0, eq))) == name)
            return unquote(part.substr(eq + 1));
        pos = next;
    }
    return "";
}

// A file name never carries folders: keep what follows the last slash or backslash.
std::string baseName(std::string name) {
    // A name ending in a slash becomes "", as do "." and "..", which tells callers to try another
    // source.
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name == "." || name == "..") return "";
    return name;
}

// A URL that does not parse leaves the path empty and so gives "".
std::string lastPathComponent(const std::string& url) {
    std::string path;
    if (CURLU* u = curl_url()) {
        char* p = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PATH, &p, 0) == CURLUE_OK && p) {
            path = p;
            curl_free(p);
        }
        curl_url_cleanup(u);
    }
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Folders are cut after unescaping, so that an escaped slash cannot stay in the name.
    return baseName(replacePercentEscapesLeniently(path));
}

// Gives -1 when the length is absent or not all digits. Repeated fields arrive joined, so "5, 5"
// is -1 too, and strtoll caps a number too large at the 64-bit maximum.
std::int64_t contentLength(const HTTPHeaderFields& headers) {
    std::string value = trimmed(headers.value("Content-Length"));
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::strtoll(value.c_str(), nullptr, 10);
}

std::string mimeTypeOf(const std::string& contentType) {
    return asciiLower(trimmed(contentType.substr(0, contentType.find(';'))));
}

}  // namespace

URLResponse::URLResponse(std::string url, std::string mimeType, std::int64_t expectedContentLength,
                         std::string textEncodingName)
    : _url(std::move(url)),
      _mimeType(std::move(mimeType)),
      _expectedContentLength(expectedContentLength),
      _textEncodingName(std::move(textEncodingName)) {}

std::string URLResponse::suggestedFilename() const {
    std::string name = lastPathComponent(_url);
    return name.empty() ? "Unknown" : name;
}

// The base class is initialised before the members, so the headers are read here before they are
// moved into _headers.
HTTPURLResponse::HTTPURLResponse(std::string url, int statusCode, HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), mimeTypeOf(headerFields.value("Content-Type")), contentLength(headerFields),
                  parameter(headerFields.value("Content-Type"), "charset")),
      _statusCode(statusCode),
      _headers(std::move(headerFields)) {}

std::string HTTPURLResponse::suggestedFilename() const {
    std::string disposition = _headers.value("Content-Disposition");
    if (!disposition.empty()) {
        // RFC 5987 form first ("filename*=UTF-8''name%20x.txt"), then the plain one.
        std::string extended = parameter(disposition, "filename*");
        // In "UTF-8''a%20b.txt" the quotes are at 5, so the name starts at 7.
        std::size_t quotes = extended.find("''");
        if (quotes != std::string::npos) {
            std::string name = baseName(replacePercentEscapesLeniently(extended.substr(quotes + 2)));
            if (!name.empty()) return name;
        }
        std::string name = baseName(parameter(disposition, "filename"));
        if (!name.empty()) return name;
    }
    return URLResponse::suggestedFilename();
}

}  // namespace platform
