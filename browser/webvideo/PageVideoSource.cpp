#include "browser/webvideo/PageVideoSource.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

#include "platform/base/URL.h"

namespace browser {

namespace {

bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The first element of that name below `node`, in document order.
const xmlNode* firstBelow(const xmlNode* node, const char* name) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (named(child, name)) return child;
        if (const xmlNode* found = firstBelow(child, name)) return found;
    }
    return nullptr;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    if (!node) return std::nullopt;
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string resolved(const std::string& address, const xmlNode* root, const std::string& pageAddress) {
    auto page = platform::URL::URLWithString(pageAddress);
    if (!page || page->scheme().empty()) return address;
    platform::URL base = *page;
    if (const xmlNode* head = firstBelow(root, "head"))
        if (auto href = attribute(firstBelow(head, "base"), "href"); href && !href->empty())
            if (auto b = platform::URL::URLWithString(*href, *page)) base = *b;
    auto url = platform::URL::URLWithString(address, base);
    return url ? url->absoluteString() : address;
}

}  // namespace

std::optional<std::string> PageVideoSource::firstVideoSource(const std::string& html, const std::string& pageAddress) {
    if (html.empty() || html.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kOptions), xmlFreeDoc);
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return std::nullopt;
    const xmlNode* body = named(root, "body") ? root : firstBelow(root, "body");
    const xmlNode* video = body ? firstBelow(body, "video") : nullptr;
    if (!video) return std::nullopt;
    std::optional<std::string> src = attribute(video, "src");
    if (!src || src->empty()) src = attribute(firstBelow(video, "source"), "src");
    if (!src || src->empty()) return std::nullopt;
    return resolved(*src, root, pageAddress);
}

}  // namespace browser
