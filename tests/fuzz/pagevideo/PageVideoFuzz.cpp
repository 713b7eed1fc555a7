// Feeds arbitrary bytes to the page video reader: the first line is the page address, the rest the page's
// HTML. A found address is parsed again as a page address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/webvideo/PageVideoSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    std::string address = newline == std::string::npos ? input : input.substr(0, newline);
    std::string html = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    auto found = browser::PageVideoSource::firstVideoSource(html, address);
    if (found) browser::PageVideoSource::firstVideoSource(html, *found);
    return 0;
}
