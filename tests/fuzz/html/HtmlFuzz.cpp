// Feeds arbitrary bytes to the HTML tree builder and selector matcher. The first line is a
// selector list, the rest the page: the document is built, queried, serialized and parsed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/web/DOM.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    std::string selectors = newline == std::string::npos ? input : input.substr(0, newline);
    std::string html = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    auto document = platform::Document::parseHTML(html, "http://fuzz.example/dir/page.html");
    if (!document) return 0;
    document->querySelectorAll(selectors);
    document->querySelector(selectors);
    std::string markup = document->outerHTML();
    document->title();
    if (platform::Node* body = document->body()) {
        body->setInnerHTML(markup);
        body->textContent();
    }
    return 0;
}
