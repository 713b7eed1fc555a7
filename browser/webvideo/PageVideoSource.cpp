#include "browser/webvideo/PageVideoSource.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/base/URL.h"

namespace browser {

namespace {

// What the event parser has seen. The page is read as a stream of start and end tags (libxml2's HTML
// parser, which also reports the html and body elements that markup leaves out), no tree is built, and
// the parse stops at the answer.
struct Scan {
    htmlParserCtxtPtr context = nullptr;
    int bodyDepth = 0;   // open body elements
    int videoDepth = 0;  // open elements from the first video down (0: not inside it)
    bool videoSeen = false;
    bool done = false;
    std::optional<std::string> src;
    std::optional<std::string> base;
};

bool is(const xmlChar* name, const char* lower) {
    return name && xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(lower)) == 0;
}

std::optional<std::string> attribute(const xmlChar** attributes, const char* lower) {
    for (const xmlChar** a = attributes; a && a[0]; a += 2)
        if (is(a[0], lower)) return std::string(a[1] ? reinterpret_cast<const char*>(a[1]) : "");
    return std::nullopt;
}

void finish(Scan& scan, std::optional<std::string> src) {
    scan.src = std::move(src);
    scan.done = true;
    xmlStopParser(scan.context);
}

void startElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto& scan = *static_cast<Scan*>(context);
    if (scan.done) return;
    if (!scan.base && is(name, "base"))
        if (auto href = attribute(attributes, "href"); href && !href->empty()) scan.base = std::move(href);
    if (is(name, "body")) {
        ++scan.bodyDepth;
        return;
    }
    if (scan.videoDepth > 0) {
        ++scan.videoDepth;
        if (is(name, "source")) finish(scan, attribute(attributes, "src"));
        return;
    }
    if (scan.bodyDepth > 0 && !scan.videoSeen && is(name, "video")) {
        scan.videoSeen = true;
        if (auto src = attribute(attributes, "src"); src && !src->empty())
            return finish(scan, std::move(src));
        scan.videoDepth = 1;
    }
}

void endElement(void* context, const xmlChar* name) {
    auto& scan = *static_cast<Scan*>(context);
    if (scan.done) return;
    if (scan.videoDepth > 0) {
        // The first video ended without a source: the page has no address.
        if (--scan.videoDepth == 0) finish(scan, std::nullopt);
        return;
    }
    if (is(name, "body") && scan.bodyDepth > 0) --scan.bodyDepth;
}

std::string resolved(const std::string& address, const std::optional<std::string>& baseHref,
                     const std::string& pageAddress) {
    auto page = platform::URL::URLWithString(pageAddress);
    if (!page || page->scheme().empty()) return address;
    platform::URL base = *page;
    if (baseHref)
        if (auto b = platform::URL::URLWithString(*baseHref, *page)) base = *b;
    auto url = platform::URL::URLWithString(address, base);
    return url ? url->absoluteString() : address;
}

}  // namespace

std::optional<std::string> PageVideoSource::firstVideoSource(const std::string& html,
                                                             const std::string& pageAddress) {
    if (html.empty()) return std::nullopt;
    htmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = startElement;
    handler.endElement = endElement;
    Scan scan;
    htmlParserCtxtPtr context =
        htmlCreatePushParserCtxt(&handler, &scan, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (!context) return std::nullopt;
    scan.context = context;
    htmlCtxtUseOptions(context,
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // Fed in pieces so that a stop at the answer skips the rest of the page.
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < html.size() && !scan.done;) {
        std::size_t length = std::min(kChunk, html.size() - at);
        bool last = at + length == html.size();
        htmlParseChunk(context, html.data() + at, static_cast<int>(length), last ? 1 : 0);
        at += length;
    }
    htmlFreeParserCtxt(context);
    if (!scan.src || scan.src->empty()) return std::nullopt;
    return resolved(*scan.src, scan.base, pageAddress);
}

}  // namespace browser
