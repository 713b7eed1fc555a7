// Builds our document tree from libxml2's HTML parser, which repairs real-world markup the way pages
// expect (implied html, head and body; unclosed elements).
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <mutex>

#include "platform/web/DOM.h"

namespace platform {

// Walks a libxml2 tree recursively and makes the matching nodes in _doc's arena; the source tree
// is only read, and the caller frees it. The class stays outside the unnamed namespace because
// Document befriends it by name, and makeNode is private.
class HTMLTreeBuilder {
public:
    explicit HTMLTreeBuilder(Document& doc) : _doc(doc) {}

    // `from` is the first node of a sibling chain, not the parent, and a null chain adds nothing.
    void copyChildren(xmlNode* from, Node* to) {
        for (xmlNode* n = from; n; n = n->next) {
            Node* made = copy(n);
            if (made) to->appendChild(made);
        }
    }

    // Returns the new node unattached, with its descendants already below it. Kinds without a
    // counterpart here, such as a doctype or a processing instruction, give null, and callers
    // leave them out.
    Node* copy(xmlNode* n) {
        switch (n->type) {
            case XML_ELEMENT_NODE: {
                Node* e = _doc.makeNode(Node::ElementNode,
                                        n->name ? lowerName(reinterpret_cast<const char*>(n->name)) : "");
                for (xmlAttr* a = n->properties; a; a = a->next) {
                    std::string value;
                    // libxml2 keeps an attribute's value as a list of child nodes, so the pieces
                    // are joined. An attribute with no value, like a bare `hidden`, is stored as
                    // an empty string and still counts as present.
                    for (xmlNode* t = a->children; t; t = t->next)
                        if (t->content) value += reinterpret_cast<const char*>(t->content);
                    e->setAttribute(reinterpret_cast<const char*>(a->name), std::move(value));
                }
                copyChildren(n->children, e);
                return e;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                return _doc.createTextNode(n->content ? reinterpret_cast<const char*>(n->content) : "");
            case XML_COMMENT_NODE:
                return _doc.createComment(n->content ? reinterpret_cast<const char*>(n->content) : "");
            default:
                return nullptr;
        }
    }

    // Changes ASCII letters only, byte by byte, so UTF-8 sequences stay intact and the locale
    // plays no part.
    static std::string lowerName(const char* s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }

private:
    Document& _doc;
};

namespace {

// Broken markup still yields a tree, nothing is printed about it, and the parser fetches nothing
// from the network. The compact option suits a tree that is read once and freed, never modified.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT;

void initParser() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

std::shared_ptr<Document> Document::parseHTML(const std::string& utf8, const std::string& url) {
    initParser();
    // handle() relies on shared_from_this, so a shared_ptr has to own the document from the start.
    auto doc = std::make_shared<Document>(url);
    const std::string& input = utf8;
    htmlDocPtr parsed = input.empty() ? nullptr
                                      : htmlReadMemory(input.data(), static_cast<int>(input.size()),
                                                       url.c_str(), "UTF-8", kParseOptions);
    HTMLTreeBuilder builder(*doc);
    if (parsed) {
        builder.copyChildren(parsed->children, doc.get());
        xmlFreeDoc(parsed);
    }
    // Every document has html, head and body, whatever the markup held.
    Node* root = doc->documentElement();
    // The root comes first because head and body are inserted into it. With empty input nothing
    // was parsed, and the whole skeleton is made here.
    if (!root) {
        root = doc->createElement("html");
        doc->appendChild(root);
    }
    if (!doc->head()) root->insertBefore(doc->createElement("head"), root->firstChild());
    if (!doc->body()) root->appendChild(doc->createElement("body"));
    return doc;
}

std::vector<Node*> Document::parseFragment(const std::string& html) {
    std::vector<Node*> out;
    if (html.empty()) return out;
    initParser();
    // Wrapping the markup in a full page makes the parser treat it as body content. The loop below
    // then collects the children of head before those of body.
    std::string wrapped = "<html><head></head><body>" + html + "</body></html>";
    htmlDocPtr parsed = htmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), _url.c_str(),
                                       "UTF-8", kParseOptions);
    if (!parsed) return out;
    HTMLTreeBuilder builder(*this);
    xmlNode* root = xmlDocGetRootElement(parsed);
    for (xmlNode* part = root ? root->children : nullptr; part; part = part->next) {
        if (part->type != XML_ELEMENT_NODE) continue;
        // Elements the parser moved into the head (meta, link, style, script) belong to the fragment too.
        for (xmlNode* n = part->children; n; n = n->next) {
            // The node is made in this document's arena, so it lives as long as the document even
            // if the caller never inserts it.
            Node* made = builder.copy(n);
            if (made) out.push_back(made);
        }
    }
    xmlFreeDoc(parsed);
    return out;
}

}  // namespace platform
