#pragma once
// The channels of the movie page and their videos, as the video channel service lists them.
#include <optional>
#include <string>
#include <vector>

namespace browser {

struct ContentItem {
    std::optional<std::string> url;        // "link": the page opened by a tap
    std::optional<std::string> title;      // "title"
    std::optional<std::string> desc;       // "src": the source, kept but not shown
    std::optional<std::string> image_url;  // "img": the poster
};

struct VideoChannel {
    std::string channel_id;    // "id"; 0 is the featured channel, the others are tabs 1, 2, ...
    std::string channel_name;  // "category"
    std::vector<ContentItem> contentItems;
};

}  // namespace browser
