/*
 * Turns the text of a received HTTP request into values a server can act on, keeping no state
 * between calls. The path is cut from the request line first; it can then be sorted into a route,
 * or ParseTaskUrl cuts it out itself and splits it into length, hash, name and parameters. Header
 * lines are looked up on demand, for the User-Agent that picks the name's decoding and for the
 * Range. ParseRange needs the file length from its caller. Outputs are meaningful only when the
 * result is Ok.
 */
#include "p2p/httpserver/HttpRequest.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "p2p/core/MD5Checksum.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/LinkHash.h"

namespace {

constexpr size_t kNameField = 512;

// Reads digits from *at and moves *at past them. With no digit or a value beyond 64 bits it
// returns false and leaves both *at and *value as they were, which ParseRange relies on for an
// open end.
bool readDecimal(const std::string& text, size_t* at, uint64_t* value) {
    size_t i = *at;
    uint64_t v = 0;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently:
        // 18446744073709551615 still passes, while a last digit of 6 is refused.
        if (v > (~0ull - digit) / 10) return false;  // too large for a file offset
        v = v * 10 + digit;
        ++i;
    }
    if (i == *at) return false;
    *at = i;
    *value = v;
    return true;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string md5Of(const std::string& text) {
    char digest[33];
    GetBufferMd5(digest, text.data(), static_cast<unsigned int>(text.size()));
    return digest;
}

}  // namespace

std::optional<std::string> HttpHeaderValue(const std::string& request, const char* name) {
    const size_t nameLength = strlen(name);
    // Starting at the first line break skips the request line, so its text can't match as a
    // header.
    size_t line = request.find("\r\n");
    while (line != std::string::npos) {
        line += 2;
        // An empty line ends the headers, so text in a body is not searched.
        if (request.compare(line, 2, "\r\n") == 0 || line >= request.size()) break;
        // The size test comes first so that the index of the colon stays inside the string. The
        // colon right after the name keeps "Range" from matching a longer name such as
        // "Range-Unit".
        if (request.size() - line > nameLength &&
            strncasecmp(request.c_str() + line, name, nameLength) == 0 && request[line + nameLength] == ':') {
            size_t value = line + nameLength + 1;
            while (value < request.size() && (request[value] == ' ' || request[value] == '\t')) ++value;
            size_t end = request.find("\r\n", value);
            return request.substr(value, end == std::string::npos ? std::string::npos : end - value);
        }
        line = request.find("\r\n", line);
    }
    return std::nullopt;
}

std::string HttpRequestPath(const std::string& request) {
    if (request.compare(0, 4, "GET ") != 0) return {};
    const size_t end = request.find(" HTTP/1.", 4);
    // The longest path accepted is 1023 bytes. Callers see an empty string for a refusal and for
    // an empty path alike.
    if (end == std::string::npos || end - 4 >= 1024) return {};
    return request.substr(4, end - 4);
}

RequestRoute RouteRequestPath(const std::string& path) {
    RequestRoute route;
    // Order matters: a path that IsHashLink accepts becomes a Task even when it also contains
    // ".mp4" or another pattern below.
    if (!path.empty() && IsHashLink(path.c_str(), '/')) {
        route.kind = RequestKind::Task;
    } else if (path.find("vexo.pac") != std::string::npos) {
        route.kind = RequestKind::ProxyScript;
    } else if (path.find("vexo.js") != std::string::npos) {
        route.kind = RequestKind::EmptyScript;
    } else if (path.find("crossdomain.xml") != std::string::npos) {
        route.kind = RequestKind::CrossDomain;
    } else if (path.compare(0, 4, "/N+/") == 0) {
        route.kind = RequestKind::Nplus;
    } else {
        // The order of this list decides, not the position in the path. Each entry is four
        // characters long, which the at + 4 below depends on.
        for (const char* extension : {".flv", ".m4v", ".hlv", ".f4v", ".mp4", ".wma", ".mp3"}) {
            const size_t at = path.find(extension);
            if (at == std::string::npos) continue;
            route.kind = RequestKind::WebMedium;
            route.upToExtension = path.substr(0, at + 4);
            break;
        }
    }
    return route;
}

TaskUrlResult ParseTaskUrl(const std::string& request, HttpTaskUrl* out) {
    if (request.find("HTTP/1.") == std::string::npos) return TaskUrlResult::NoHttp;
    const std::string path = HttpRequestPath(request);
    if (path.empty() || path[0] != '/') return TaskUrlResult::NotFound;

    size_t at = 1;
    uint64_t length = 0;
    if (!readDecimal(path, &at, &length)) return TaskUrlResult::NotFound;
    // Zero is told apart before the hash is looked at, so a zero length with a malformed hash
    // still gives ZeroLength.
    if (length == 0) return TaskUrlResult::ZeroLength;
    const size_t second = path.find('/', 1);
    const size_t third = second == std::string::npos ? second : path.find('/', second + 1);
    // Exactly 40 characters must lie between the slashes, and the loop below admits only hex
    // digits, so HexToHash gets text for exactly 20 bytes.
    if (third == std::string::npos || third - second - 1 != 40) return TaskUrlResult::NotFound;
    const std::string hashText = path.substr(second + 1, 40);
    for (char c : hashText) {
        if (!isxdigit(static_cast<unsigned char>(c))) return TaskUrlResult::NotFound;
    }
    HexToHash(hashText.c_str(), out->hash);
    UnscrambleLinkHash(out->hash);

    const std::string name = path.substr(third + 1);
    if (name.empty()) return TaskUrlResult::NotFound;
    out->length = length;
    out->redirect = false;
    out->save = true;

    // Parameters start after the last "?", while the name below ends at the first:
    // "a.flv?b?save=false" gives the name "a.flv" and turns save off.
    const size_t question = name.rfind('?');
    if (question == 0) return TaskUrlResult::NotFound;
    if (question != std::string::npos) {
        // Items key=value separated by "&"; every item needs its "=".
        const std::string linkPart = path.substr(0, third);  // "/LENGTH/HASH"
        size_t item = question + 1;
        for (;;) {
            size_t amp = name.find('&', item);
            const std::string text =
                name.substr(item, amp == std::string::npos ? std::string::npos : amp - item);
            const size_t eq = text.find('=');
            // A trailing "&" or a bare "?" leaves an empty item, which has no "=" and so refuses
            // the whole URL.
            if (eq == std::string::npos) return TaskUrlResult::NotFound;
            const std::string key = text.substr(0, eq);
            // Lower case makes the comparisons below ignore the case of the value, so "save=FALSE"
            // works too; keys stay case-sensitive.
            const std::string value = lowerAscii(text.substr(eq + 1));
            // A digest that doesn't match is no refusal; it just leaves redirect as it was. For
            // "a.flv?save=false&checksum=X" the checksum item starts at 17 in the name, so its
            // digest covers the path through "save=false", without the "&".
            if (key == "tag" || key == "at") {
                if (value == md5Of(linkPart)) out->redirect = true;
            } else if (key == "checksum") {
                // The digest covers the path up to the separator before this item.
                if (value == md5Of(path.substr(0, third + 1 + item - 1))) out->redirect = true;
            } else if (key == "save") {
                if (value == "false") out->save = false;
            }
            if (amp == std::string::npos) break;
            item = amp + 1;
        }
    }

    const std::string raw = name.substr(0, name.find('?'));
    // Also catches a name that starts with "?" and has another "?" later, which passes the
    // question == 0 test above.
    if (raw.empty() || raw.size() >= kNameField) return TaskUrlResult::NotFound;
    const std::string agent = HttpHeaderValue(request, "User-Agent").value_or("");
    char decoded[kNameField] = {};
    // Capacity going in, decoded length coming out; one byte of the zeroed field stays free as
    // terminator.
    size_t count = kNameField - 1;
    if (agent.compare(0, 3, "RMA") == 0 || agent.compare(0, 10, "VexoPlayer") == 0) {
        UrlDecode(raw.data(), raw.size(), reinterpret_cast<uint8_t*>(decoded), &count);
    } else {
        // Never longer than its input, which fits the field.
        UrlDecodeUtf8(raw.data(), raw.size(), decoded, &count);
    }
    out->name.assign(decoded, count);
    // Assigning by count keeps an embedded zero byte visible here; such a name would be cut short
    // wherever it is used as a C string.
    if (out->name.find('\0') != std::string::npos) return TaskUrlResult::NotFound;
    return TaskUrlResult::Ok;
}

RangeResult ParseRange(const std::string& request, uint64_t length, HttpRange* out) {
    const std::optional<std::string> value = HttpHeaderValue(request, "Range");
    if (!value || strncasecmp(value->c_str(), "bytes=", 6) != 0) return RangeResult::None;
    const std::string spec = value->substr(6);
    // Several ranges are not served as one: the Range header is then ignored and the whole file sent.
    if (spec.find(',') != std::string::npos) return RangeResult::None;
    size_t at = 0;
    uint64_t start = 0;
    // The guard keeps an empty file from wrapping to the largest 64-bit value; both branches below
    // then answer Unsatisfiable for it.
    uint64_t end = length ? length - 1 : 0;
    if (!spec.empty() && spec[0] == '-') {
        at = 1;
        uint64_t suffix = 0;
        if (!readDecimal(spec, &at, &suffix)) return RangeResult::None;
        if (suffix == 0 || length == 0) return RangeResult::Unsatisfiable;
        // For 1000 bytes, "bytes=-200" gives 800 to 999; a suffix of 1000 or more gives the whole
        // file.
        start = suffix >= length ? 0 : length - suffix;
    } else {
        if (!readDecimal(spec, &at, &start)) return RangeResult::None;
        if (at >= spec.size() || spec[at] != '-') return RangeResult::None;
        ++at;
        uint64_t last = 0;
        // Without a readable last position, as in "bytes=500-", end keeps the file's last byte.
        // For 1000 bytes, "bytes=900-5000" becomes 900 to 999.
        if (readDecimal(spec, &at, &last)) {
            if (last < start) return RangeResult::Unsatisfiable;
            if (length && last < end) end = last;
        }
        // Together with the last < start test, this ensures start <= end < length on Ok, so end -
        // start + 1 is a valid byte count.
        if (start >= length) return RangeResult::Unsatisfiable;
    }
    out->start = start;
    out->end = end;
    return RangeResult::Ok;
}
