// Simple selectors for querySelector(All): type, universal, #id, .class, attribute tests ([a], [a=v],
// [a~=v], [a^=v], [a$=v], [a*=v]), :first-child and :last-child, compounds of these, descendant and child
// combinators, and comma-separated groups. A selector it cannot read matches nothing.
#include <cctype>
#include <optional>

#include "platform/base/AsciiText.h"
#include "platform/web/DOM.h"

namespace platform {

namespace {

// One bracketed test. The parser lower-cases the name and leaves the case of the value alone; the
// value plays no part when op is 0.
struct AttributeTest {
    std::string name;
    char op = 0;  // 0: present, '=', '~', '^', '$', '*'
    std::string value;
};

// Conditions on a single element, all of which must hold: "li.a.b[x]" gives the tag "li", two
// classes and one attribute test. A fresh Compound with nothing filled in would accept every
// element, so the parser refuses to return one it read nothing into.
struct Compound {
    std::string tag;  // "" or "*" for any
    std::vector<std::string> ids;
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
    bool firstChild = false;
    bool lastChild = false;
    char combinator = 0;  // how it relates to the compound before it: ' ' descendant, '>' child
};

using Complex = std::vector<Compound>;

// Recursive-descent reader that moves _i forward through the text and never rewinds it, so one
// object serves one parse() call. Any part it can't read makes the whole text fail, including
// groups already read.
class SelectorParser {
public:
    explicit SelectorParser(const std::string& text) : _s(text) {}

    // "div > p.a, li" gives two groups: div followed by p.a with combinator '>', then li alone.
    // Each returned group holds at least one compound, because an empty text, a leading or
    // trailing comma, or a dangling '>' makes parseCompound fail. matchesAny relies on this when
    // it computes size() - 1.
    std::optional<std::vector<Complex>> parse() {
        std::vector<Complex> groups;
        while (true) {
            skipSpace();
            Complex complex;
            char combinator = 0;
            while (true) {
                auto compound = parseCompound();
                if (!compound) return std::nullopt;
                // The first compound has nothing to its left and keeps 0. For the others, plain
                // white space leaves `combinator` at 0, which becomes the descendant ' '.
                compound->combinator = complex.empty() ? 0 : (combinator ? combinator : ' ');
                complex.push_back(std::move(*compound));
                bool hadSpace = skipSpace();
                // Checked before the space is taken as a combinator, so that trailing white space,
                // as in "a , b", doesn't ask for another compound.
                if (atEnd() || peek() == ',') break;
                // Cleared for each pair; otherwise the '>' in "a > b c" would also be applied
                // between b and c.
                combinator = 0;
                if (peek() == '>') {
                    combinator = '>';
                    ++_i;
                    skipSpace();
                } else if (peek() == '+' || peek() == '~') {
                    return std::nullopt;
                } else if (!hadSpace) {
                    // Two compounds need a space or '>' between them. This also rejects leftovers
                    // that parseCompound stopped at, such as the '*' in "a*".
                    return std::nullopt;
                }
            }
            groups.push_back(std::move(complex));
            if (atEnd()) break;
            ++_i;  // ','
        }
        return groups;
    }

private:
    bool atEnd() const { return _i >= _s.size(); }
    // Needs !atEnd(); callers test that first.
    char peek() const { return _s[_i]; }
    // The result tells parse() whether white space stood between two compounds, which is what
    // makes a descendant combinator.
    bool skipSpace() {
        bool any = false;
        while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) {
            ++_i;
            any = true;
        }
        return any;
    }
    // Bytes from 0x80 up count as name characters, so UTF-8 names pass through byte by byte. The
    // cast matters because isalnum is undefined for negative char values.
    static bool isNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    // A backslash takes the following character literally, so "a\.b" reads as the name "a.b" and
    // not as a class test. Returns "" without moving when no name starts here; callers decide
    // whether that is an error.
    std::string name() {
        std::string out;
        while (!atEnd()) {
            if (peek() == '\\' && _i + 1 < _s.size()) {
                out += _s[_i + 1];
                _i += 2;
            } else if (isNameChar(peek())) {
                out += peek();
                ++_i;
            } else {
                break;
            }
        }
        return out;
    }
    // Reads an optional type or '*', which can only come first, then any run of '#', '.', '[' and
    // ':' parts. It stops at the first other character and leaves it for parse() to judge.
    std::optional<Compound> parseCompound() {
        Compound c;
        bool any = false;
        if (!atEnd() && peek() == '*') {
            c.tag.assign(1, '*');  // (not `= "*"`: GCC 12 warns wrongly about that under the sanitizers)
            ++_i;
            any = true;
        } else if (!atEnd() && isNameChar(peek())) {
            c.tag = asciiLower(name());
            any = true;
        }
        while (!atEnd()) {
            char ch = peek();
            if (ch == '#') {
                ++_i;
                std::string n = name();
                if (n.empty()) return std::nullopt;
                c.ids.push_back(n);
            } else if (ch == '.') {
                ++_i;
                std::string n = name();
                if (n.empty()) return std::nullopt;
                c.classes.push_back(n);
            } else if (ch == '[') {
                ++_i;
                skipSpace();
                AttributeTest t;
                t.name = asciiLower(name());
                if (t.name.empty()) return std::nullopt;
                skipSpace();
                if (atEnd()) return std::nullopt;
                if (peek() != ']') {
                    char op = peek();
                    if (op == '=') {
                        t.op = '=';
                        ++_i;
                    } else if ((op == '~' || op == '^' || op == '$' || op == '*') && _i + 1 < _s.size() &&
                               _s[_i + 1] == '=') {
                        // Two-character operators are taken only when '=' follows directly; a lone
                        // '~' or '^' fails the whole selector.
                        t.op = op;
                        _i += 2;
                    } else {
                        return std::nullopt;
                    }
                    skipSpace();
                    if (atEnd()) return std::nullopt;
                    if (peek() == '"' || peek() == '\'') {
                        char q = peek();
                        // The value runs to the next quote of the same kind, so it may contain ']'
                        // or the other quote. With the opening quote at 3 and the closing one at
                        // 6, the value is the 2 characters from 4, and reading goes on at 7.
                        std::size_t end = _s.find(q, _i + 1);
                        if (end == std::string::npos) return std::nullopt;
                        t.value = _s.substr(_i + 1, end - _i - 1);
                        _i = end + 1;
                    } else {
                        t.value = name();
                    }
                    skipSpace();
                }
                if (atEnd() || peek() != ']') return std::nullopt;
                ++_i;
                c.attributes.push_back(std::move(t));
            } else if (ch == ':') {
                ++_i;
                std::string pseudo = asciiLower(name());
                if (pseudo == "first-child")
                    c.firstChild = true;
                else if (pseudo == "last-child")
                    c.lastChild = true;
                else
                    return std::nullopt;
            } else {
                break;
            }
            any = true;
        }
        if (!any) return std::nullopt;
        return c;
    }

    // A reference, not a copy: the text must outlive the parser, as the argument does in the two
    // query methods.
    const std::string& _s;
    std::size_t _i = 0;
};

bool matchesAttribute(const Node* n, const AttributeTest& t) {
    const std::string* v = n->attribute(t.name);
    if (!v) return false;
    switch (t.op) {
        case 0:
            return true;
        case '=':
            return *v == t.value;
        case '^':
            // An empty value must be ruled out, since it would compare equal to the start of
            // anything. When the attribute is shorter than the value, compare() uses what there is
            // and the result is nonzero.
            return !t.value.empty() && v->compare(0, t.value.size(), t.value) == 0;
        case '$':
            // The size test has to come before the subtraction, which would wrap around and make
            // compare() throw. For "photo.png" and ".png" the comparison starts at 9 - 4 = 5.
            return !t.value.empty() && v->size() >= t.value.size() &&
                   v->compare(v->size() - t.value.size(), t.value.size(), t.value) == 0;
        case '*':
            return !t.value.empty() && v->find(t.value) != std::string::npos;
        case '~':
            return listContainsWord(*v, t.value);
    }
    return false;
}

bool matchesCompound(const Node* n, const Compound& c) {
    if (!n->isElement()) return false;
    if (!c.tag.empty() && c.tag != "*" && n->localName() != c.tag) return false;
    for (const auto& id : c.ids)
        if (n->attributeOr("id") != id) return false;
    for (const auto& cls : c.classes)
        if (!n->hasClass(cls)) return false;
    for (const auto& a : c.attributes)
        if (!matchesAttribute(n, a)) return false;
    if (c.firstChild || c.lastChild) {
        Node* parent = n->parentNode();
        // A node without a parent is neither a first nor a last child.
        if (!parent) return false;
        auto kids = parent->children();
        if (c.firstChild && kids.front() != n) return false;
        if (c.lastChild && kids.back() != n) return false;
    }
    return true;
}

// Matches the compounds [0, last] of `complex` with `last` at `n`, right to left.
bool matchesComplex(const Node* n, const Complex& complex, std::size_t last, const Node* scope) {
    // Once `last` fits n, the walk goes up looking for a place for the compounds to its left. A
    // failed ancestor doesn't end a descendant search: for "a > b c", if the nearest b isn't
    // directly inside an a, higher b ancestors are tried too.
    if (!matchesCompound(n, complex[last])) return false;
    if (last == 0) return true;
    char combinator = complex[last].combinator;
    for (const Node* p = n->parentNode(); p && p != scope; p = p->parentNode()) {
        if (p->isElement() && matchesComplex(p, complex, last - 1, scope)) return true;
        // For '>' only the direct parent may match, so the walk ends after one step.
        if (combinator == '>') return false;
    }
    return false;
}

bool matchesAny(const Node* n, const std::vector<Complex>& groups, const Node* scope) {
    for (const auto& g : groups)
        if (matchesComplex(n, g, g.size() - 1, scope)) return true;
    return false;
}

}  // namespace

// An unreadable selector gives the same empty list as one that matches nothing.
std::vector<Node*> Node::querySelectorAll(const std::string& selectors) const {
    std::vector<Node*> out;
    auto groups = SelectorParser(selectors).parse();
    if (!groups) return out;
    // Ancestors above the scope still count for descendant combinators, as in the DOM; `scope` only
    // bounds the walk for documents.
    forEachDescendant([&](Node* n) {
        if (n->isElement() && matchesAny(n, *groups, nullptr)) out.push_back(n);
    });
    return out;
}

// Walks depth first with its own stack and stops at the first match. Children are pushed in
// reverse so the first is popped first: with children A and B, everything inside A is tested
// before B. The node itself is never a candidate.
Node* Node::querySelector(const std::string& selectors) const {
    auto groups = SelectorParser(selectors).parse();
    if (!groups) return nullptr;
    Node* found = nullptr;
    std::vector<Node*> stack(_children.rbegin(), _children.rend());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->isElement() && matchesAny(n, *groups, nullptr)) {
            found = n;
            break;
        }
        for (auto it = n->childNodes().rbegin(); it != n->childNodes().rend(); ++it) stack.push_back(*it);
    }
    return found;
}

}  // namespace platform
