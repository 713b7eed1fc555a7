/*
 * Parses, resolves, builds and takes apart URLs. The parser checks the text once and records each
 * part as an offset and length into the stored string; accessors cut their answers out of that
 * string. Operations that make a changed URL assemble new text and send it through the parser
 * again, so offsets and checks are not patched by hand. Parts stay percent-escaped in the stored
 * text and are decoded on the way out, for example in the path and the query items.
 */
#include "platform/base/URL.h"

#include <unistd.h>

#include <climits>

#include "platform/base/PercentEscape.h"

namespace platform {

namespace {

// The classes below are written out for ASCII and do not depend on the locale. Bytes above 0x7F
// belong to none of them, so non-ASCII text parses only when percent-escaped.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }
bool isPathChar(char c) { return isPchar(c) || c == '/'; }
bool isQueryChar(char c) { return isPchar(c) || c == '/' || c == '?'; }
bool isUserInfoChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool isRegNameChar(char c) { return isUnreserved(c) || isSubDelim(c); }
bool isIPLiteralChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool isSchemeChar(char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }

// True when every character satisfies the predicate or belongs to a well-formed percent escape.
template <class Pred>
bool validText(std::string_view s, Pred pred) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both hex digits must lie inside the text: "a%4" fails here, with i = 1 and size 3.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!pred(s[i])) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isSchemeChar(c)) return false;
    return true;
}

// Characters kept (beside letters and digits) when escaping a part for building; "%" is kept so that
// already escaped parts pass unchanged.
constexpr std::string_view kKeepUserInfo = "-._~!$&'()*+,;=%";
// Has no ":", which would start the port. URLWithParts puts a host containing one in brackets
// instead.
constexpr std::string_view kKeepHost = "-._~!$&'()*+,;=%";
// "?" and "#" are missing, so in a path they get escaped and do not start a query or fragment.
constexpr std::string_view kKeepPath = "-._~!$&'()*+,;=:@/%";
constexpr std::string_view kKeepQuery = "-._~!$&'()*+,;=:@/?%";
// A plain path component: "%" is a character of the name and gets escaped.
constexpr std::string_view kKeepPathComponent = "-._~!$&'()*+,;=:@/";

// The parts of a reference as RFC 3986 section 5 handles them.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Resolves "." and ".." by moving segments from in to output. "/a/b/../c" first gives "/a/b"; then
// "/../" takes "/b" off again and "/c" follows, for "/a/c".
std::string removeDotSegments(std::string input) {
    std::string output;
    auto removeLastSegment = [&] {
        std::size_t slash = output.rfind('/');
        // Removes the last segment along with its slash. On an empty output nothing happens, so
        // ".." cannot climb above the root: "/../x" gives "/x".
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    std::string_view in = input;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            // Removes three of the four characters, leaving the slash that begins the next
            // segment.
            in.remove_prefix(3);
            removeLastSegment();
        } else if (in == "/..") {
            in = "/";
            removeLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // A leading slash is part of the segment, so the search for its end starts behind it.
            std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            if (next == std::string_view::npos) next = in.size();
            output.append(in.substr(0, next));
            in.remove_prefix(next);
        }
    }
    return output;
}

std::string recompose(const Reference& r) {
    std::string out;
    if (r.scheme) out += *r.scheme + ":";
    if (r.authority) out += "//" + *r.authority;
    out += r.path;
    if (r.query) out += "?" + *r.query;
    if (r.fragment) out += "#" + *r.fragment;
    return out;
}

}  // namespace

// Cuts the text from the outside in: scheme, fragment, query, authority, and what remains is the
// path. Gives nullopt as soon as a part holds a character it may not contain.
std::optional<URL> URL::parse(std::string text) {
    URL url;
    url._text = std::move(text);
    // s views the string already moved into url, not the parameter. The recorded parts are offsets
    // instead of views, so they stay right when the URL is copied or moved.
    std::string_view s = url._text;
    const std::size_t n = s.size();

    std::size_t pos = 0;
    // Without a ":" directly behind the scheme characters there is no scheme, and the text is a
    // relative reference: in "a/b:c" the slash ends the scan.
    if (n && isAlpha(s[0])) {
        std::size_t i = 1;
        while (i < n && isSchemeChar(s[i])) ++i;
        if (i < n && s[i] == ':') {
            url._scheme = {0, i, true};
            pos = i + 1;
        }
    }

    std::size_t end = n;
    // The fragment is cut off before the query is sought, because a "?" behind the "#" belongs to
    // the fragment. A second "#" fails the character check.
    std::size_t hash = s.find('#', pos);
    if (hash != std::string_view::npos) {
        url._fragment = {hash + 1, n - hash - 1, true};
        if (!validText(s.substr(hash + 1), isQueryChar)) return std::nullopt;
        end = hash;
    }
    std::size_t question = s.substr(0, end).find('?', pos);
    if (question != std::string_view::npos) {
        url._query = {question + 1, end - question - 1, true};
        if (!validText(s.substr(question + 1, end - question - 1), isQueryChar)) return std::nullopt;
        end = question;
    }

    std::size_t pathStart = pos;
    if (end - pos >= 2 && s[pos] == '/' && s[pos + 1] == '/') {
        std::size_t a = pos + 2;
        // Searching in substr(0, end) keeps the positions found as offsets into the whole text,
        // while hiding the query and fragment.
        std::size_t b = s.substr(0, end).find('/', a);
        if (b == std::string_view::npos) b = end;
        url._authority = {a, b - a, true};
        pathStart = b;

        std::size_t hostStart = a;
        // The last "@" ends the user info. An earlier one falls inside it and is refused there,
        // since "@" has to be escaped.
        std::size_t at = s.substr(0, b).rfind('@');
        if (at != std::string_view::npos && at >= a) {
            std::string_view userInfo = s.substr(a, at - a);
            if (!validText(userInfo, isUserInfoChar)) return std::nullopt;
            // Only the first colon separates: "u:p:q@h" has the user "u" and the password "p:q".
            std::size_t colon = userInfo.find(':');
            if (colon == std::string_view::npos) {
                url._user = {a, at - a, true};
            } else {
                url._user = {a, colon, true};
                url._password = {a + colon + 1, at - a - colon - 1, true};
            }
            hostStart = at + 1;
        }

        std::size_t portStart = std::string_view::npos;
        if (hostStart < b && s[hostStart] == '[') {
            std::size_t close = s.substr(0, b).find(']', hostStart);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view literal = s.substr(hostStart + 1, close - hostStart - 1);
            if (literal.empty() || !validText(literal, isIPLiteralChar)) return std::nullopt;
            url._host = {hostStart + 1, literal.size(), true};
            if (close + 1 < b) {
                if (s[close + 1] != ':') return std::nullopt;
                portStart = close + 2;
            }
        } else {
            std::size_t colon = s.substr(0, b).find(':', hostStart);
            std::size_t hostEnd = colon == std::string_view::npos ? b : colon;
            if (!validText(s.substr(hostStart, hostEnd - hostStart), isRegNameChar)) return std::nullopt;
            url._host = {hostStart, hostEnd - hostStart, true};
            if (colon != std::string_view::npos) portStart = colon + 1;
        }
        // A colon with nothing behind it is accepted and leaves the port unset.
        if (portStart != std::string_view::npos && portStart < b) {
            std::string_view digits = s.substr(portStart, b - portStart);
            // The limit of five digits keeps port within int, at most 99999, before the range
            // check. It counts leading zeros too: "00080" is 80, while "000080" is refused.
            if (digits.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : digits) {
                if (!isDigit(c)) return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return std::nullopt;
            url._port = port;
        }
    }
    // The path is marked present even when empty, so its offset tells the editing methods where to
    // insert one.
    url._path = {pathStart, end - pathStart, true};
    if (!validText(s.substr(pathStart, end - pathStart), isPathChar)) return std::nullopt;
    return url;
}

std::optional<URL> URL::URLWithString(std::string_view text) { return parse(std::string(text)); }

std::optional<URL> URL::URLWithString(std::string_view text, const URL& base) {
    auto ref = parse(std::string(text));
    if (!ref) return std::nullopt;
    auto referenceOf = [](const URL& u) {
        Reference r;
        if (u._scheme.present) r.scheme = u.scheme();
        if (u._authority.present) r.authority = u.part(u._authority);
        r.path = u.percentEncodedPath();
        if (u._query.present) r.query = u.query();
        if (u._fragment.present) r.fragment = u.fragment();
        return r;
    };
    Reference R = referenceOf(*ref);
    Reference B = referenceOf(base);
    Reference T;
    // A reference with its own scheme takes nothing from the base.
    if (R.scheme) {
        T.scheme = R.scheme;
        T.authority = R.authority;
        T.path = removeDotSegments(R.path);
        T.query = R.query;
    } else {
        if (R.authority) {
            T.authority = R.authority;
            T.path = removeDotSegments(R.path);
            T.query = R.query;
        } else {
            if (R.path.empty()) {
                T.path = B.path;
                // The base's query is inherited only when the reference has neither a path nor a
                // query.
                T.query = R.query ? R.query : B.query;
            } else {
                if (R.path[0] == '/') {
                    T.path = removeDotSegments(R.path);
                } else {
                    std::string merged;
                    if (B.authority && B.path.empty()) {
                        merged = "/" + R.path;
                    } else {
                        // Drops what follows the base's last slash: "/b/c" and "d" give "/b/d". A
                        // base path without a slash contributes nothing.
                        std::size_t slash = B.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : B.path.substr(0, slash + 1)) +
                                 R.path;
                    }
                    T.path = removeDotSegments(merged);
                }
                T.query = R.query;
            }
            T.authority = B.authority;
        }
        T.scheme = B.scheme;
    }
    // The base's fragment is not carried over, even for an empty reference.
    T.fragment = R.fragment;
    return parse(recompose(T));
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory) {
    std::string full(path);
    if (full.empty() || full[0] != '/') {
        char buffer[PATH_MAX];
        std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : "/";
        if (cwd.empty() || cwd.back() != '/') cwd += '/';
        full = cwd + full;
    }
    if (isDirectory && full.back() != '/') full += '/';
    auto url = parse("file://" + addPercentEscapesKeeping(full, kKeepPathComponent));
    return url ? *url : URL();
}

// Assembles the text and lets the parser judge it. Parts may come already escaped, so a "%" is
// kept; one that does not begin a valid escape, as in "100%", makes the parser refuse the whole
// URL.
std::optional<URL> URL::URLWithParts(const URLParts& parts) {
    std::string text;
    if (!parts.scheme.empty()) {
        if (!validScheme(parts.scheme)) return std::nullopt;
        text += parts.scheme + ":";
    }
    if (parts.port && (*parts.port < 0 || *parts.port > 65535)) return std::nullopt;
    if (parts.host) {
        text += "//";
        if (parts.user || parts.password) {
            // A ":" in the user name is escaped, or it would be read as the start of the password.
            // A password without a user gives an empty user name.
            text += addPercentEscapesKeeping(parts.user.value_or(""), kKeepUserInfo);
            if (parts.password) text += ":" + addPercentEscapesKeeping(*parts.password, kKeepUserInfo);
            text += "@";
        }
        if (parts.host->find(':') != std::string::npos)
            text += "[" + *parts.host + "]";  // an IPv6 literal; checked by the parser
        else
            text += addPercentEscapesKeeping(*parts.host, kKeepHost);
        if (parts.port) text += ":" + std::to_string(*parts.port);
        // A path directly behind the authority needs a slash, or its beginning would be read as
        // part of the host or port.
        if (!parts.path.empty() && parts.path[0] != '/') text += "/";
    } else if (parts.user || parts.password || parts.port || parts.path.rfind("//", 0) == 0) {
        return std::nullopt;  // these need an authority
    }
    text += addPercentEscapesKeeping(parts.path, kKeepPath);
    if (parts.query) text += "?" + addPercentEscapesKeeping(*parts.query, kKeepQuery);
    if (parts.fragment) text += "#" + addPercentEscapesKeeping(*parts.fragment, kKeepQuery);
    return parse(std::move(text));
}

// The decoded path without one trailing slash; the root "/" keeps its own. When the escapes cannot
// be decoded, the raw path is used.
std::string URL::path() const {
    std::string raw = percentEncodedPath();
    std::string decoded = replacePercentEscapes(raw).value_or(raw);
    if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

std::string URL::resourceSpecifier() const {
    return _scheme.present ? _text.substr(_scheme.length + 1) : _text;
}

bool URL::isFileURL() const {
    std::string s = scheme();
    if (s.size() != 4) return false;
    // Setting bit 0x20 lowers letters. The digits and signs a scheme may hold have that bit
    // already and do not change.
    for (auto& c : s) c = static_cast<char>(c | 0x20);
    return s == "file";
}

std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p.size() <= 1) return p;
    // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
    return p.substr(p.rfind('/') + 1);
}

std::string URL::pathExtension() const {
    std::string name = lastPathComponent();
    std::size_t dot = name.rfind('.');
    // A name that only starts with a dot, such as ".profile", has no extension; "a.tar.gz" gives
    // "gz".
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

// An absolute path starts with a "/" entry, and empty pieces are left out: "/a//b" gives "/", "a"
// and "b".
std::vector<std::string> URL::pathComponents() const {
    std::vector<std::string> out;
    std::string p = path();
    if (!p.empty() && p[0] == '/') out.push_back("/");
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t next = p.find('/', i);
        if (next == std::string::npos) next = p.size();
        if (next > i) out.push_back(p.substr(i, next - i));
        i = next + 1;
    }
    return out;
}

// The component is taken as plain text, so "50%" is added as "50%25", but slashes are kept and
// "x/y" adds two levels. Query and fragment stay in place; if the new text does not parse, the URL
// is returned unchanged.
URL URL::URLByAppendingPathComponent(std::string_view component, bool isDirectory) const {
    std::string p = percentEncodedPath();
    std::string escaped = addPercentEscapesKeeping(component, kKeepPathComponent);
    if (p.empty() && _authority.present) p = "/";
    if (!p.empty() && p.back() != '/') p += '/';
    // The path already ends in a slash here, so the component's own leading one would double it.
    if (!p.empty() && !escaped.empty() && escaped[0] == '/') escaped.erase(0, 1);
    p += escaped;
    if (isDirectory && (p.empty() || p.back() != '/')) p += '/';
    // In a reference without scheme or authority a ":" in the first segment would read as a scheme.
    if (!_scheme.present && !_authority.present && p.find(':') < p.find('/')) p = "./" + p;
    std::string text = _text.substr(0, _path.offset) + p + _text.substr(_path.offset + _path.length);
    auto url = parse(std::move(text));
    return url ? *url : *this;
}

// Keeps the slash ahead of the removed component: "/a/b" and "/a/b/" both give "/a/", and "a"
// gives an empty path. Query and fragment are kept.
URL URL::URLByDeletingLastPathComponent() const {
    std::string p = percentEncodedPath();
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    std::size_t slash = p.rfind('/');
    p = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string text = _text.substr(0, _path.offset) + p + _text.substr(_path.offset + _path.length);
    auto url = parse(std::move(text));
    return url ? *url : *this;
}

// Splits before decoding, so an escaped "&" or "=" stays inside its name or value. Empty pieces
// are skipped.
std::vector<URLQueryItem> URL::queryItems() const {
    std::vector<URLQueryItem> items;
    if (!_query.present) return items;
    std::string q = query();
    auto decode = [](std::string_view s) { return replacePercentEscapes(s).value_or(std::string(s)); };
    std::size_t i = 0;
    while (i <= q.size()) {
        std::size_t amp = q.find('&', i);
        if (amp == std::string::npos) amp = q.size();
        std::string_view piece = std::string_view(q).substr(i, amp - i);
        if (!piece.empty()) {
            // Splits at the first "=", so "k=a=b" has the value "a=b". "k" alone has no value,
            // while "k=" has an empty one.
            std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                items.push_back({decode(piece), std::nullopt});
            else
                items.push_back({decode(piece.substr(0, eq)), decode(piece.substr(eq + 1))});
        }
        i = amp + 1;
    }
    return items;
}

std::optional<URL> URL::URLByReplacingHost(std::string_view host) const {
    if (!_host.present || _host.length == 0) return std::nullopt;
    std::string text = _text.substr(0, _host.offset);
    text += host;
    text += _text.substr(_host.offset + _host.length);
    return URLWithString(text);
}

}  // namespace platform
