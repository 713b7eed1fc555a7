#pragma once
// A tab bar item that carries its own selected and unselected images, which the tab bar draws.
#include <memory>
#include <string>

#include "platform/ui/TabBarItem.h"

namespace vexo {

class MBTabBarItem : public platform::TabBarItem {
public:
    static std::shared_ptr<MBTabBarItem> create(const std::string& title,
                                                std::shared_ptr<platform::Image> unselectedImage,
                                                std::shared_ptr<platform::Image> selectedImage, long tag);
    // The platform item with the image, which is also the unselected image.
    static std::shared_ptr<MBTabBarItem> create(const std::string& title,
                                                std::shared_ptr<platform::Image> image, long tag);

    const std::shared_ptr<platform::Image>& selectedImage() const { return _customSelectedImage; }
    const std::shared_ptr<platform::Image>& unselectedImage() const { return _customUnselectedImage; }
    const std::shared_ptr<platform::Image>& customSelectedImage() const { return _customSelectedImage; }
    void setCustomSelectedImage(std::shared_ptr<platform::Image> image);
    const std::shared_ptr<platform::Image>& customUnselectedImage() const { return _customUnselectedImage; }
    void setCustomUnselectedImage(std::shared_ptr<platform::Image> image);

private:
    std::shared_ptr<platform::Image> _customSelectedImage;
    std::shared_ptr<platform::Image> _customUnselectedImage;
};

}  // namespace vexo
