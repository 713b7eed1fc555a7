// Feeds arbitrary bytes to the play-list reader and exercises every query and rewrite on the result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/webvideo/M3U8Data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    auto list = browser::M3U8Data::initWithm3u8String(input);
    (void)list->embedM3u8Url();
    auto count = list->downloadUrls().size();
    if (count) {
        list->replaceUrlAtIndex("http://127.0.0.1:7777/0.mp4", 0);
        list->deleteContentFromIndex(count - 1);
    }
    auto again = browser::M3U8Data::initWithm3u8String(list->serializedText());
    (void)again->isLive();
    return 0;
}
