#pragma once
// The items of the video recommendation data: hot words, ranked items by category, the common settings and
// the focus covers. Plain values; a missing text is nullopt.
#include <optional>
#include <string>
#include <vector>

namespace browser {

struct VRDataItem {
    std::optional<std::string> url;
    std::optional<std::string> title;
};

// `title` holds the hot word; `url` stays missing.
struct VRDataItemHotword : VRDataItem {};

struct VRDataItemRecommand : VRDataItem {
    std::string info;                        // the reply's "info"
    std::optional<std::string> infoHandled;  // the category's display text, missing for other categories
    bool finished = false;
    bool infoIsTheSame() const { return infoHandled && *infoHandled == info; }
};

struct VRDataItemCommmon : VRDataItem {
    std::optional<std::string> domain;
};

struct VRDataItemFocus : VRDataItem {
    std::string coverURL;
    std::string content;
};

// One recommendation category.
struct VRDataCollection {
    std::string categoryID;
    std::optional<std::string> categoryName;
    std::vector<VRDataItemRecommand> contentItems;
    int priority = 0;
    // Highest priority first: negative when this one comes before `other`.
    int compare(const VRDataCollection& other) const {
        return priority > other.priority ? -1 : priority < other.priority ? 1 : 0;
    }
};

}  // namespace browser
