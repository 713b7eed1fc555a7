#pragma once
// A URL: the text it was made from (kept exactly, the scheme's letter case included) and the ranges of
// its parts, as RFC 3986 cuts them. Making a URL from text that is not a valid URI reference (a blank,
// a non-ASCII character, a malformed percent escape, a bad port...) gives nullopt, never a crash;
// escape such text first (PercentEscape.h).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The parts of a URL to build one from. Texts are written into the URL as they stand, except that
// characters a part may not hold (blanks, non-ASCII...) are percent-escaped as UTF-8; "%" is kept, so
// parts that are already escaped pass unchanged. An authority ("//...") is written when `host` is set.
struct URLParts {
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;  // nullopt when the item has no "="
    friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

class URL {
public:
    // The empty URL (absolute string "").
    URL() = default;

    // Parses text as a URI reference (absolute or relative).
    static std::optional<URL> URLWithString(std::string_view text);
    // Parses text as a reference relative to base and resolves it (RFC 3986 section 5).
    static std::optional<URL> URLWithString(std::string_view text, const URL& base);
    // A "file://" URL for a local path; a relative path is taken from the current directory. Characters
    // that may not stand in a path are escaped.
    static URL fileURLWithPath(std::string_view path, bool isDirectory = false);
    // Builds a URL from parts; nullopt when the result is not a valid URL (a scheme with a bad
    // character, a port out of range, a malformed escape...).
    static std::optional<URL> URLWithParts(const URLParts& parts);

    // The whole text.
    const std::string& absoluteString() const { return _text; }
    // Parts as written; empty when absent.
    std::string scheme() const { return part(_scheme); }
    std::string user() const { return part(_user); }
    std::string password() const { return part(_password); }
    // The host without the brackets of an IP literal.
    std::string host() const { return part(_host); }
    std::optional<int> port() const { return _port; }
    // The path with percent escapes replaced (the escaped text when they do not decode as UTF-8) and a
    // trailing "/" removed unless the path is "/" itself.
    std::string path() const;
    // The path as written.
    std::string percentEncodedPath() const { return part(_path); }
    std::string query() const { return part(_query); }
    std::string fragment() const { return part(_fragment); }
    // Everything after "scheme:" (the whole text when there is no scheme).
    std::string resourceSpecifier() const;

    bool hasScheme() const { return _scheme.present; }
    bool hasAuthority() const { return _authority.present; }
    bool hasQuery() const { return _query.present; }
    bool hasFragment() const { return _fragment.present; }
    // A URL with the "file" scheme (in any letter case).
    bool isFileURL() const;

    // The last "/"-separated component of path(): "/" for the root, "" for an empty path.
    std::string lastPathComponent() const;
    // The text after the last "." of lastPathComponent(); "" when there is none or the name starts with it.
    std::string pathExtension() const;
    // The non-empty components of path(), with "/" first for an absolute path.
    std::vector<std::string> pathComponents() const;

    // Appends one path component (plain text: it is escaped for the path, "/" included as a separator),
    // keeping query and fragment. With isDirectory a trailing "/" follows.
    URL URLByAppendingPathComponent(std::string_view component, bool isDirectory = false) const;
    // The same address with its host (only the host) replaced; nullopt when it has none or the result
    // does not parse.
    std::optional<URL> URLByReplacingHost(std::string_view host) const;
    // The URL with its last path component removed; the path keeps its trailing "/".
    URL URLByDeletingLastPathComponent() const;

    // The query split at "&" into items in order, each at its first "=", names and values with percent
    // escapes replaced (kept as written when they do not decode as UTF-8). Empty pieces are skipped and
    // "+" stays as it is.
    std::vector<URLQueryItem> queryItems() const;

    friend bool operator==(const URL& a, const URL& b) { return a._text == b._text; }

private:
    struct Range {
        std::size_t offset = 0;
        std::size_t length = 0;
        bool present = false;
    };
    std::string part(const Range& r) const {
        return r.present ? _text.substr(r.offset, r.length) : std::string();
    }
    static std::optional<URL> parse(std::string text);

    std::string _text;
    Range _scheme, _authority, _user, _password, _host, _path, _query, _fragment;
    std::optional<int> _port;
};

}  // namespace platform
