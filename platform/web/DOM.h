#pragma once
// The document tree the HTML tree builder makes of page markup. Every node of a document lives in the
// document's arena until the document is destroyed, so code may hold raw node pointers for the
// document's lifetime; node handles (`NodeRef`) keep the document alive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Document;

// Whether a white-space separated list of words (a class attribute, say) holds `word`.
bool listContainsWord(const std::string& list, const std::string& word);

class Node {
public:
    enum Type { ElementNode = 1, TextNode = 3, CommentNode = 8, DocumentNode = 9 };
    using Attribute = std::pair<std::string, std::string>;

    Node(Document* document, Type type, std::uint32_t index)
        : _document(document), _type(type), _index(index) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Type type() const { return _type; }
    bool isElement() const { return _type == ElementNode; }
    bool isText() const { return _type == TextNode; }
    Document* ownerDocument() const { return _document; }
    // The node's number in its document's arena.
    std::uint32_t index() const { return _index; }

    // Lower-case tag name of an element ("" for other nodes); upper-case for scripts' tagName.
    const std::string& localName() const { return _name; }
    std::string tagName() const;
    bool hasTag(const char* lowerName) const { return _type == ElementNode && _name == lowerName; }
    // Character data of text and comment nodes.
    const std::string& data() const { return _data; }
    void setData(std::string data) { _data = std::move(data); }

    // ---- attributes (elements) ----
    const std::vector<Attribute>& attributes() const { return _attributes; }
    const std::string* attribute(const std::string& name) const;
    std::string attributeOr(const std::string& name, const std::string& fallback = "") const;
    bool hasAttribute(const std::string& name) const { return attribute(name) != nullptr; }
    void setAttribute(const std::string& name, std::string value);
    void removeAttribute(const std::string& name);
    std::string id() const { return attributeOr("id"); }
    bool hasClass(const std::string& name) const;

    // ---- tree ----
    Node* parentNode() const { return _parent; }
    Node* parentElement() const { return _parent && _parent->isElement() ? _parent : nullptr; }
    const std::vector<Node*>& childNodes() const { return _children; }
    std::vector<Node*> children() const;
    Node* firstChild() const { return _children.empty() ? nullptr : _children.front(); }
    Node* lastChild() const { return _children.empty() ? nullptr : _children.back(); }
    Node* nextSibling() const;
    Node* previousSibling() const;
    // Inserts `child` (taken out of its old place) before `reference` (at the end when null). False when
    // the insertion would make a cycle or `reference` is not a child.
    bool insertBefore(Node* child, Node* reference);
    bool appendChild(Node* child) { return insertBefore(child, nullptr); }
    bool removeChild(Node* child);
    void removeAllChildren();
    bool contains(const Node* other) const;
    // The nearest ancestor-or-self element with the tag.
    Node* closest(const char* lowerName);

    // ---- text and markup ----
    std::string textContent() const;
    void setTextContent(const std::string& text);
    std::string innerHTML() const;
    std::string outerHTML() const;
    // Replaces the children with the parsed markup.
    void setInnerHTML(const std::string& html);

    // Elements in document order below this node (not the node itself).
    template <class F>
    void forEachDescendant(F&& f) const {
        for (Node* child : _children) {
            f(child);
            child->forEachDescendant(f);
        }
    }
    std::vector<Node*> elementsByTagName(const std::string& name) const;
    std::vector<Node*> elementsByClassName(const std::string& name) const;
    Node* querySelector(const std::string& selectors) const;
    std::vector<Node*> querySelectorAll(const std::string& selectors) const;

protected:
    friend class Document;
    void serialize(std::string& out) const;

    Document* _document;
    Type _type;
    std::uint32_t _index;
    std::string _name;
    std::string _data;
    std::vector<Attribute> _attributes;
    Node* _parent = nullptr;
    std::vector<Node*> _children;
};

class Document : public Node, public std::enable_shared_from_this<Document> {
public:
    static std::shared_ptr<Document> create(std::string url = "about:blank");
    // Parses UTF-8 HTML into a new document.
    static std::shared_ptr<Document> parseHTML(const std::string& utf8, const std::string& url);

    explicit Document(std::string url);

    const std::string& URL() const { return _url; }
    void setURL(std::string url) { _url = std::move(url); }
    // The name of the encoding the page was decoded from ("UTF-8", "GBK"...).
    const std::string& characterSet() const { return _charset; }
    void setCharacterSet(std::string charset) { _charset = std::move(charset); }
    const std::string& referrer() const { return _referrer; }
    void setReferrer(std::string referrer) { _referrer = std::move(referrer); }

    Node* documentElement() const;
    Node* head() const;
    Node* body() const;
    // The text of the first <title>, with white space collapsed.
    std::string title() const;
    void setTitle(const std::string& title);

    Node* createElement(const std::string& tagName);
    Node* createTextNode(const std::string& text);
    Node* createComment(const std::string& text);
    // A copy of one of this document's nodes (with its descendants when `deep`), not yet in the tree.
    Node* cloneNode(const Node* node, bool deep);
    Node* getElementById(const std::string& id) const;
    // The first element with the (lower-case) tag in document order.
    Node* firstElementByTagName(const char* lowerName) const;
    std::vector<Node*> getElementsByName(const std::string& name) const;

    // `reference` resolved against the document's URL (the base element's, when present); "" when that
    // gives no URL.
    std::string resolveURL(const std::string& reference) const;

    // A handle that keeps this document alive.
    std::shared_ptr<Node> handle(Node* node) { return std::shared_ptr<Node>(shared_from_this(), node); }
    std::size_t nodeCount() const { return _arena.size(); }
    Node* nodeAt(std::uint32_t index) const { return index < _arena.size() ? _arena[index].get() : nullptr; }

    // Parses markup as the content of `context` and returns the new, unattached nodes.
    std::vector<Node*> parseFragment(const std::string& html);

private:
    friend class HTMLTreeBuilder;
    Node* makeNode(Node::Type type, std::string name);
    std::vector<std::unique_ptr<Node>> _arena;
    std::string _url;
    std::string _charset = "UTF-8";
    std::string _referrer;
};

using NodeRef = std::shared_ptr<Node>;

// Text with runs of white space made single blanks and the ends trimmed.
std::string collapseWhitespace(const std::string& text);
// Tags whose elements have no content and no end tag.
bool isVoidElement(const std::string& lowerName);

}  // namespace platform
