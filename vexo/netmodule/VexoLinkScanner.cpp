#include "vexo/netmodule/VexoLinkScanner.h"

#include "platform/base/Regex.h"
#include "platform/base/Utf16.h"

namespace vexo {

namespace {

// The first position at or after a query where a predicate holds, answered from the previous answer
// whenever the query falls between the previous query and its answer. Queries that move forward (as the
// scan's do) therefore cost, together, one pass over the text.
class NextFinder {
public:
    template <class Predicate>
    std::size_t next(std::size_t from, std::size_t end, Predicate holds) {
        if (_valid && from >= _from && from <= _at) return _at;
        std::size_t limit = end;
        if (_valid && from < _from) limit = _from;  // beyond _from the answer is known
        for (std::size_t k = from; k < limit; ++k) {
            if (holds(k)) return remember(from, k);
        }
        return remember(from, limit == end ? end : _at);
    }

private:
    std::size_t remember(std::size_t from, std::size_t at) {
        _valid = true;
        _from = from;
        _at = at;
        return at;
    }

    bool _valid = false;
    std::size_t _from = 0;
    std::size_t _at = 0;
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : _t(text), _n(text.size()) {}

    std::vector<VexoLinkScanner::Match> run() {
        std::vector<VexoLinkScanner::Match> found;
        std::size_t p = 0;
        while (p < _n) {
            const char c = static_cast<char>(_t[p] | 0x20);
            std::size_t end = _n + 1;
            if (c == 'v') {
                end = vexoAt(p);
            } else if (c == 'h') {
                end = httpAt(p);
            }
            if (end <= _n) {
                found.push_back({p, end - p});
                p = end;
            } else {
                ++p;
            }
        }
        return found;
    }

private:
    static constexpr std::size_t kNo = static_cast<std::size_t>(-1);

    char lowerAt(std::size_t i) const {
        const char c = _t[i];
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The lower-case ASCII literal at i, in any letter case.
    bool literal(std::size_t i, std::string_view lower) const {
        if (i > _n || _n - i < lower.size()) return false;
        for (std::size_t k = 0; k < lower.size(); ++k) {
            if (lowerAt(i + k) != lower[k]) return false;
        }
        return true;
    }
    // Bytes of the \d character at i; 0 when there is none.
    std::size_t digit(std::size_t i) const {
        if (i >= _n) return 0;
        const char c = _t[i];
        if (static_cast<unsigned char>(c) < 0x80) return (c >= '0' && c <= '9') ? 1 : 0;
        std::size_t length = 0;
        return platform::Regex::isDigitCharacter(platform::decodeUtf8(_t, i, length)) ? length : 0;
    }
    // Bytes of the \w character at i; 0 when there is none.
    std::size_t word(std::size_t i) const {
        if (i >= _n) return 0;
        const char c = _t[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            const bool ascii =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            return ascii ? 1 : 0;
        }
        std::size_t length = 0;
        return platform::Regex::isWordCharacter(platform::decodeUtf8(_t, i, length)) ? length : 0;
    }
    // Lengths of the pattern's alternatives at i; 0 when none matches.
    std::size_t colon(std::size_t i) const { return (i < _n && _t[i] == ':') ? 1 : (literal(i, "%3a") ? 3 : 0); }
    std::size_t slashes(std::size_t i) const { return literal(i, "//") ? 2 : (literal(i, "%2f%2f") ? 6 : 0); }
    std::size_t pipe(std::size_t i) const { return (i < _n && _t[i] == '|') ? 1 : (literal(i, "%7c") ? 3 : 0); }
    std::size_t slash(std::size_t i) const { return (i < _n && _t[i] == '/') ? 1 : (literal(i, "%2f") ? 3 : 0); }

    bool lineEnd(std::size_t i) const {
        const unsigned char c = static_cast<unsigned char>(_t[i]);
        if (c >= 0x0A && c <= 0x0D) return true;
        if (c == 0xC2) return i + 1 < _n && static_cast<unsigned char>(_t[i + 1]) == 0x85;
        if (c == 0xE2) {
            return i + 2 < _n && static_cast<unsigned char>(_t[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(_t[i + 2]) == 0xA8 || static_cast<unsigned char>(_t[i + 2]) == 0xA9);
        }
        return false;
    }
    // Bytes of the character that begins at i (1 for a byte that begins none).
    std::size_t characterLength(std::size_t i) const {
        const unsigned char c = static_cast<unsigned char>(_t[i]);
        std::size_t length = 1;
        if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
        } else if (c >= 0xE0) {
            length = c <= 0xEF ? 3 : 1;
        } else if (c >= 0xC2) {
            length = 2;
        }
        if (i + length > _n) return 1;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(_t[i + k]) & 0xC0) != 0x80) return 1;
        }
        return length;
    }

    // "\d{1,20} SEP \w{40} SEP" at i with the given separator; the end, or kNo.
    template <class Separator>
    std::size_t lengthAndHash(std::size_t i, Separator separator) const {
        std::size_t at = i;
        std::size_t digits = 0;
        for (std::size_t length = digit(at); length && digits <= 20; length = digit(at)) {
            at += length;
            ++digits;
        }
        if (digits == 0 || digits > 20) return kNo;
        const std::size_t first = separator(at);
        if (first == 0) return kNo;
        at += first;
        for (std::size_t k = 0; k < 40; ++k) {
            const std::size_t length = word(at);
            if (!length) return kNo;
            at += length;
        }
        const std::size_t second = separator(at);
        if (second == 0) return kNo;
        return at + second;
    }

    std::size_t nextLineEnd(NextFinder& finder, std::size_t from) {
        return finder.next(from, _n, [this](std::size_t k) { return lineEnd(k); });
    }

    // vexo(:|%3A)(//|%2F%2F)\d{1,20}(%7C|\|)\w{40}(%7C|\|).+?(%7C|\|)
    std::size_t vexoAt(std::size_t p) {
        if (!literal(p, "vexo")) return kNo;
        std::size_t i = p + 4;
        const std::size_t c = colon(i);
        if (!c) return kNo;
        i += c;
        const std::size_t s = slashes(i);
        if (!s) return kNo;
        const std::size_t q = lengthAndHash(i + s, [this](std::size_t k) { return pipe(k); });
        if (q == kNo || q >= _n || lineEnd(q)) return kNo;
        const std::size_t lineEndAt = nextLineEnd(_vexoNameLineEnds, q);
        const std::size_t r =
            _pipes.next(q + characterLength(q), _n, [this](std::size_t k) { return pipe(k) != 0; });
        if (r >= lineEndAt) return kNo;
        return r + pipe(r);
    }

    // The http form's middle at k: (/|%2F)\d{1,20}(/|%2F)\w{40}(/|%2F); its end, or kNo.
    std::size_t httpMiddle(std::size_t k) const {
        const std::size_t s = slash(k);
        if (!s) return kNo;
        return lengthAndHash(k + s, [this](std::size_t x) { return slash(x); });
    }

    // http(:|%3A)(//|%2F%2F).+?(/|%2F)\d{1,20}(/|%2F)\w{40}(/|%2F).+?\.(rmvb|zam)
    std::size_t httpAt(std::size_t p) {
        if (!literal(p, "http")) return kNo;
        std::size_t h = p + 4;
        const std::size_t c = colon(h);
        if (!c) return kNo;
        h += c;
        const std::size_t s = slashes(h);
        if (!s) return kNo;
        h += s;
        if (h >= _n || lineEnd(h)) return kNo;
        // The shortest host part is followed by the first middle on the same line; should the name fail
        // after it, it fails after every later middle too (their names start later on the same line).
        const std::size_t hostLineEnd = nextLineEnd(_hostLineEnds, h);
        const std::size_t m =
            _middles.next(h + characterLength(h), _n, [this](std::size_t k) { return httpMiddle(k) != kNo; });
        if (m >= hostLineEnd) return kNo;
        const std::size_t q = httpMiddle(m);
        if (q >= _n || lineEnd(q)) return kNo;
        const std::size_t nameLineEnd = nextLineEnd(_httpNameLineEnds, q);
        const std::size_t r = _extensions.next(q + characterLength(q), _n, [this](std::size_t k) {
            return _t[k] == '.' && (literal(k + 1, "rmvb") || literal(k + 1, "zam"));
        });
        if (r >= nameLineEnd) return kNo;
        return r + 1 + (literal(r + 1, "rmvb") ? 4 : 3);
    }

    std::string_view _t;
    std::size_t _n;
    NextFinder _pipes, _middles, _extensions, _hostLineEnds, _vexoNameLineEnds, _httpNameLineEnds;
};

}  // namespace

std::vector<VexoLinkScanner::Match> VexoLinkScanner::scan(std::string_view text) { return Scanner(text).run(); }

std::vector<std::string> VexoLinkScanner::matches(std::string_view text) {
    std::vector<std::string> out;
    for (const Match& m : scan(text)) out.emplace_back(text.substr(m.location, m.length));
    return out;
}

}  // namespace vexo
