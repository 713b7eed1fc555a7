/*
 * Implements a document tree: building and editing nodes, searching them, writing them out as HTML
 * and resolving URLs. The Document owns its nodes through an arena, while parent and child links
 * are plain pointers, so detaching a node does not destroy it and it can be inserted again.
 * Element and attribute names are lowered on entry, which lets searches compare them directly.
 * insertBefore guards the shape of the tree, with no cycles, no foreign nodes and limited depth,
 * and the recursive walks depend on that limit.
 */
#include "platform/web/DOM.h"

#include <algorithm>
#include <cctype>

#include "platform/base/AsciiText.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"

namespace platform {

namespace {

// Text content needs the ampersand and both angle brackets escaped. An attribute value is written
// between double quotes, so there the quote is escaped instead and angle brackets stay as they
// are.
void escapeText(const std::string& text, std::string& out, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += attribute ? "<" : "&lt;";
                break;
            case '>':
                out += attribute ? ">" : "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
}

// The content of these elements is kept as literal text. serialize and setInnerHTML both ask here,
// so that text set without parsing is also written without escaping; names must be in lower case.
bool isRawTextElement(const std::string& name) {
    return name == "script" || name == "style" || name == "xmp" || name == "noscript";
}

void appendText(const Node* node, std::string& out) {
    if (node->isText()) {
        out += node->data();
        return;
    }
    // Comments inside an element do not count as its text, although textContent on a comment node
    // itself returns its data.
    if (node->type() == Node::CommentNode) return;
    for (const Node* child : node->childNodes()) appendText(child, out);
}

}  // namespace

// serialize writes neither children nor an end tag for these elements. Names must be in lower
// case.
bool isVoidElement(const std::string& n) {
    static const char* const tags[] = {"area", "base", "br",    "col",    "embed", "hr",  "img",    "input",
                                       "link", "meta", "param", "source", "track", "wbr", "keygen", "frame"};
    for (const char* t : tags)
        if (n == t) return true;
    return false;
}

std::string collapseWhitespace(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            // A blank is only remembered here and written when another character follows, which
            // drops trailing blanks; the check for empty output drops leading ones. Two blanks, a,
            // a newline, b and a blank give "a b".
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

// ---- Node ----

std::string Node::tagName() const {
    std::string s = _name;
    // toupper is undefined for negative values other than EOF, hence the cast for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns a pointer into the attribute list, or null if the name is absent. It is not to be kept
// across setAttribute or removeAttribute, which can move or erase entries. The first pass spares
// callers with lower-case names the conversion.
const std::string* Node::attribute(const std::string& name) const {
    for (const auto& a : _attributes)
        if (a.first == name) return &a.second;
    // Attribute names are stored in lower case; look up other spellings the same way.
    for (const auto& a : _attributes)
        if (a.first.size() == name.size() && asciiLower(name) == a.first) return &a.second;
    return nullptr;
}

std::string Node::attributeOr(const std::string& name, const std::string& fallback) const {
    const std::string* v = attribute(name);
    return v ? *v : fallback;
}

void Node::setAttribute(const std::string& rawName, std::string value) {
    std::string name = asciiLower(rawName);
    // Replacing the value in place keeps names unique and preserves the order in which serialize
    // writes them.
    for (auto& a : _attributes) {
        if (a.first == name) {
            a.second = std::move(value);
            return;
        }
    }
    _attributes.emplace_back(std::move(name), std::move(value));
}

void Node::removeAttribute(const std::string& rawName) {
    std::string name = asciiLower(rawName);
    _attributes.erase(std::remove_if(_attributes.begin(), _attributes.end(),
                                     [&](const Attribute& a) { return a.first == name; }),
                      _attributes.end());
}

// Matches whole words separated by white space, with case respected. In "btn primary" the words
// compared are "btn" and "primary", so "prim" is not found. An empty word is in no list.
bool listContainsWord(const std::string& list, const std::string& word) {
    if (word.empty()) return false;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && std::isspace(static_cast<unsigned char>(list[i]))) ++i;
        std::size_t j = i;
        while (j < list.size() && !std::isspace(static_cast<unsigned char>(list[j]))) ++j;
        if (j > i && list.compare(i, j - i, word) == 0) return true;
        i = j;
    }
    return false;
}

bool Node::hasClass(const std::string& name) const {
    const std::string* cls = attribute("class");
    return cls && listContainsWord(*cls, name);
}

std::vector<Node*> Node::children() const {
    std::vector<Node*> out;
    for (Node* c : _children)
        if (c->isElement()) out.push_back(c);
    return out;
}

// Siblings include text and comment nodes, unlike children(). Each call searches the parent's list
// from the start, so stepping through a long list this way takes quadratic time.
Node* Node::nextSibling() const {
    if (!_parent) return nullptr;
    const auto& s = _parent->_children;
    auto it = std::find(s.begin(), s.end(), this);
    return (it == s.end() || it + 1 == s.end()) ? nullptr : *(it + 1);
}

Node* Node::previousSibling() const {
    if (!_parent) return nullptr;
    const auto& s = _parent->_children;
    auto it = std::find(s.begin(), s.end(), this);
    return (it == s.end() || it == s.begin()) ? nullptr : *(it - 1);
}

// Climbs from the other node towards the root, so the cost depends on depth and not on subtree
// size. A node contains itself; null is contained in nothing.
bool Node::contains(const Node* other) const {
    for (const Node* n = other; n; n = n->_parent)
        if (n == this) return true;
    return false;
}

namespace {

// Deeper trees are refused: the tree's walks recurse, and a page must not be able to exhaust the stack.
constexpr int kMaxTreeDepth = 1000;

// Counts the node itself, so a root has depth 1 and a child of it depth 2.
int depthOf(const Node* n) {
    int depth = 0;
    for (; n; n = n->parentNode()) ++depth;
    return depth;
}

// Counts levels including the node's own, so a leaf has height 1. It uses its own stack rather
// than recursion because it measures subtrees before they have been accepted by the depth check.
int heightOf(const Node* n) {
    int height = 0;
    std::vector<std::pair<const Node*, int>> stack{{n, 1}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        height = std::max(height, level);
        for (const Node* c : node->childNodes()) stack.emplace_back(c, level + 1);
    }
    return height;
}

}  // namespace

// Inserts before the reference, or at the end when that is null. Each check comes before the first
// change, so a refused call leaves both the tree and the child's old position untouched.
bool Node::insertBefore(Node* child, Node* reference) {
    // A child that contains this node would close a loop, and walks along parents or children
    // would then not end.
    if (!child || child == this || child->contains(this) || child->_type == DocumentNode) return false;
    if (child->_document != _document) return false;
    if (reference && reference->_parent != this) return false;
    // Depth and height both count nodes, so their sum is the deepest level after insertion. Under
    // a body at depth 3, a subtree of height 2 reaches level 5.
    if (depthOf(this) + heightOf(child) > kMaxTreeDepth) return false;
    // The child is already in place. Going on would detach it and then search for a reference that
    // is no longer in the list.
    if (child == reference) return true;
    if (child->_parent) child->_parent->removeChild(child);
    // The position is looked up after the child is detached, since that shifts the list when both
    // share a parent. Moving a before c in a, b, c first leaves b, c and then gives b, a, c.
    auto pos = reference ? std::find(_children.begin(), _children.end(), reference) : _children.end();
    _children.insert(pos, child);
    child->_parent = this;
    return true;
}

// Only unlinks the child with its subtree intact; the arena still owns it, so pointers to it stay
// valid while the document lives.
bool Node::removeChild(Node* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (!child || it == _children.end()) return false;
    _children.erase(it);
    child->_parent = nullptr;
    return true;
}

void Node::removeAllChildren() {
    // Parent links must be cleared before the list is, or the detached nodes would still name this
    // node as parent and insertBefore would try to remove them from it.
    for (Node* c : _children) c->_parent = nullptr;
    _children.clear();
}

// The search starts at this node, so an element can be its own closest match.
Node* Node::closest(const char* lowerName) {
    for (Node* n = this; n; n = n->_parent)
        if (n->hasTag(lowerName)) return n;
    return nullptr;
}

std::string Node::textContent() const {
    if (_type == TextNode || _type == CommentNode) return _data;
    std::string out;
    appendText(this, out);
    return out;
}

void Node::setTextContent(const std::string& text) {
    if (_type == TextNode || _type == CommentNode) {
        _data = text;
        return;
    }
    removeAllChildren();
    // An empty string leaves the node without children rather than with an empty text node.
    if (!text.empty()) appendChild(_document->createTextNode(text));
}

void Node::serialize(std::string& out) const {
    switch (_type) {
        case TextNode:
            // The parent decides how text is written, so the same text node is escaped in a
            // paragraph but literal inside a script element.
            if (_parent && _parent->isElement() && isRawTextElement(_parent->_name))
                out += _data;
            else
                escapeText(_data, out, false);
            return;
        case CommentNode:
            out += "<!--";
            out += _data;
            out += "-->";
            return;
        case DocumentNode:
            for (const Node* c : _children) c->serialize(out);
            return;
        case ElementNode:
            break;
    }
    out += '<';
    out += _name;
    for (const auto& a : _attributes) {
        out += ' ';
        out += a.first;
        out += "=\"";
        escapeText(a.second, out, true);
        out += '"';
    }
    out += '>';
    // Returning here also leaves out any children that were attached to a void element.
    if (isVoidElement(_name)) return;
    for (const Node* c : _children) c->serialize(out);
    out += "</";
    out += _name;
    out += '>';
}

std::string Node::innerHTML() const {
    std::string out;
    for (const Node* c : _children) c->serialize(out);
    return out;
}

std::string Node::outerHTML() const {
    std::string out;
    serialize(out);
    return out;
}

// Text and comment nodes ignore the call. For raw text elements the string becomes one text node
// without being parsed, so angle brackets in a script do not create elements.
void Node::setInnerHTML(const std::string& html) {
    if (_type != ElementNode && _type != DocumentNode) return;
    removeAllChildren();
    if (isElement() && isRawTextElement(_name)) {
        if (!html.empty()) appendChild(_document->createTextNode(html));
        return;
    }
    for (Node* n : _document->parseFragment(html)) appendChild(n);
}

std::vector<Node*> Node::elementsByTagName(const std::string& name) const {
    std::string want = asciiLower(name);
    std::vector<Node*> out;
    forEachDescendant([&](Node* n) {
        // Stored names are already in lower case, so lowering the wanted name once is enough. An
        // asterisk matches every element but no text or comment nodes.
        if (n->isElement() && (want == "*" || n->_name == want)) out.push_back(n);
    });
    return out;
}

std::vector<Node*> Node::elementsByClassName(const std::string& name) const {
    std::vector<Node*> out;
    forEachDescendant([&](Node* n) {
        if (n->isElement() && n->hasClass(name)) out.push_back(n);
    });
    return out;
}

// ---- Document ----

std::shared_ptr<Document> Document::create(std::string url) {
    auto doc = std::make_shared<Document>(std::move(url));
    Node* html = doc->createElement("html");
    doc->appendChild(html);
    html->appendChild(doc->createElement("head"));
    html->appendChild(doc->createElement("body"));
    return doc;
}

// The document is a node that belongs to itself. Its index 0 matches the placeholder in the arena,
// which keeps later nodes' indexes equal to their arena positions.
Document::Document(std::string url) : Node(this, DocumentNode, 0), _url(std::move(url)) {
    _arena.push_back(nullptr);  // index 0 is the document itself, which the arena does not own
}

// The index is taken from the arena's size before the node is added, so it equals the node's
// position there. Nodes are allocated one by one, so raw pointers stay valid when the arena grows.
// The new node has no parent until it is inserted.
Node* Document::makeNode(Node::Type type, std::string name) {
    auto node = std::make_unique<Node>(this, type, static_cast<std::uint32_t>(_arena.size()));
    node->_name = std::move(name);
    Node* raw = node.get();
    _arena.push_back(std::move(node));
    return raw;
}

Node* Document::createElement(const std::string& tagName) {
    return makeNode(ElementNode, asciiLower(tagName));
}

Node* Document::createTextNode(const std::string& text) {
    Node* n = makeNode(TextNode, "");
    n->_data = text;
    return n;
}

Node* Document::createComment(const std::string& text) {
    Node* n = makeNode(CommentNode, "");
    n->_data = text;
    return n;
}

// The copy is detached and belongs to this document. Null, a document node or a node of another
// document gives null.
Node* Document::cloneNode(const Node* node, bool deep) {
    if (!node || node->ownerDocument() != this || node->type() == DocumentNode) return nullptr;
    auto copyOne = [this](const Node* from) {
        Node* made = makeNode(from->type(), from->_name);
        made->_data = from->_data;
        made->_attributes = from->_attributes;
        return made;
    };
    Node* root = copyOne(node);
    if (!deep) return root;
    // Iterative, so a very deep tree cannot exhaust the stack.
    std::vector<std::pair<const Node*, Node*>> pending{{node, root}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        for (const Node* child : from->_children) {
            // Children are linked directly, without insertBefore's checks: the nodes are new, so
            // no loop can arise, and the copy is no taller than its source. Subtrees are visited
            // last first, but one node's children are added in a single loop, so their order is
            // kept.
            Node* made = copyOne(child);
            made->_parent = to;
            to->_children.push_back(made);
            pending.emplace_back(child, made);
        }
    }
    return root;
}

Node* Document::documentElement() const {
    for (Node* c : _children)
        if (c->isElement()) return c;
    return nullptr;
}

// Looks only at direct children of the root element, so a head nested deeper is not found.
Node* Document::head() const {
    Node* root = documentElement();
    if (!root) return nullptr;
    for (Node* c : root->childNodes())
        if (c->hasTag("head")) return c;
    return nullptr;
}

Node* Document::body() const {
    Node* root = documentElement();
    if (!root) return nullptr;
    // A page made of frames has a frameset in place of a body, so either is accepted, whichever
    // comes first.
    for (Node* c : root->childNodes())
        if (c->hasTag("body") || c->hasTag("frameset")) return c;
    return nullptr;
}

Node* Document::firstElementByTagName(const char* lowerName) const {
    // Depth-first in document order, stopping at the first match (the title usually sits in the head).
    std::vector<Node*> stack(_children.rbegin(), _children.rend());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->hasTag(lowerName)) return n;
        // Children are pushed in reverse because the stack hands back the last one first: for head
        // and body, body is pushed first and head is visited first.
        for (auto it = n->childNodes().rbegin(); it != n->childNodes().rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

std::string Document::title() const {
    Node* t = firstElementByTagName("title");
    return t ? collapseWhitespace(t->textContent()) : std::string();
}

void Document::setTitle(const std::string& title) {
    Node* t = firstElementByTagName("title");
    if (!t) {
        Node* h = head();
        // Without a head there is no place for a new title, and the call changes nothing.
        if (!h) return;
        t = createElement("title");
        h->appendChild(t);
    }
    t->setTextContent(title);
}

// Walks the tree on each call instead of keeping an index, so edits to id attributes need no
// bookkeeping. Ids are compared with case respected, and an empty id matches nothing.
Node* Document::getElementById(const std::string& id) const {
    if (id.empty()) return nullptr;
    Node* found = nullptr;
    // Depth-first in document order; the first match wins.
    std::vector<Node*> stack(_children.rbegin(), _children.rend());
    while (!stack.empty() && !found) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->isElement()) {
            const std::string* v = n->attribute("id");
            if (v && *v == id) found = n;
        }
        for (auto it = n->childNodes().rbegin(); it != n->childNodes().rend(); ++it) stack.push_back(*it);
    }
    return found;
}

std::vector<Node*> Document::getElementsByName(const std::string& name) const {
    std::vector<Node*> out;
    forEachDescendant([&](Node* n) {
        const std::string* v = n->isElement() ? n->attribute("name") : nullptr;
        if (v && *v == name) out.push_back(n);
    });
    return out;
}

// Gives the absolute form of a reference, or an empty string when it cannot be resolved or the
// result has no scheme. The base is the document's URL unless a base element changes it.
std::string Document::resolveURL(const std::string& reference) const {
    std::string base = _url;
    // The base element belongs in the head; looking only there keeps this cheap on large pages.
    Node* h = head();
    std::vector<Node*> bases = h ? h->elementsByTagName("base") : std::vector<Node*>();
    for (Node* b : bases) {
        const std::string* href = b->attribute("href");
        // The first base element with a non-empty href decides, and later ones are ignored even if
        // it fails to resolve. Its href may itself be relative: for a document at /a/b.html, ../c/
        // makes the base /c/, and d.png then becomes /c/d.png.
        if (href && !href->empty()) {
            auto baseURL = platform::URL::URLWithString(_url);
            auto resolved =
                baseURL ? platform::URL::URLWithString(*href, *baseURL) : platform::URL::URLWithString(*href);
            if (resolved) base = resolved->absoluteString();
            break;
        }
    }
    // Leading and trailing blanks are not part of a URL written in an attribute.
    std::string ref = trimmed(reference, " \t\r\n");
    auto baseURL = platform::URL::URLWithString(base);
    std::optional<platform::URL> resolved =
        baseURL ? platform::URL::URLWithString(ref, *baseURL) : platform::URL::URLWithString(ref);
    if (!resolved) {
        // A reference with characters a URL may not hold (blanks, non-ASCII) is escaped first.
        std::string escaped = addPercentEscapesKeeping(ref, "-._~!$&'()*+,;=:@/?#%[]");
        resolved =
            baseURL ? platform::URL::URLWithString(escaped, *baseURL) : platform::URL::URLWithString(escaped);
    }
    return resolved && resolved->hasScheme() ? resolved->absoluteString() : std::string();
}

}  // namespace platform
