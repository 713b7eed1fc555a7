#pragma once
// The items of the download screen's bottom tool bar in edit mode: the store-in-the-cloud item (tag 2,
// only for a signed-in member) and the delete item (tag 1) between flexible spaces. The screen sets
// their titles.
#include <memory>
#include <vector>

namespace platform {
class BarButtonItem;
class Button;
class Image;
}  // namespace platform

namespace vexo {

class VXDownloadEditToolbarItems {
public:
    enum Tag : long { kDelete = 1, kStore = 2 };

    static std::vector<std::shared_ptr<platform::BarButtonItem>> barItemsWithLoginSuccess(bool loggedIn);
    // A custom button with each given image for its state; the normal background also stands for the
    // disabled state, so a disabled button keeps its look.
    static std::shared_ptr<platform::Button> buttonWithImage(
        std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> highlighted,
        std::shared_ptr<platform::Image> background, std::shared_ptr<platform::Image> backgroundHighlighted,
        long tag);
};

}  // namespace vexo
