/*
 * Groups the image lookups as static functions of a struct without data members, so a caller needs
 * no instance.
 */
#pragma once
// The account screens' images, named "VIP.bundle/Images/<file>" in the application package.
#include <memory>
#include <string>

namespace platform {
// A forward declaration is enough for returning shared_ptr; a file that uses the image's own
// members has to include platform/ui/Image.h.
class Image;
}

namespace vexo {

struct VXIPImage {
    // Keep the trailing slash: named() adds the file name directly behind it.
    static constexpr const char* kFolder = "VIP.bundle/Images/";
    static std::shared_ptr<platform::Image> named(const std::string& file);
    static std::shared_ptr<platform::Image> selected();
    static std::shared_ptr<platform::Image> unselected();
    static std::shared_ptr<platform::Image> loginNormal();
    static std::shared_ptr<platform::Image> loginHigh();
    static std::shared_ptr<platform::Image> registerNormal();
    static std::shared_ptr<platform::Image> registerHigh();
    static std::shared_ptr<platform::Image> eyeIcon();
    static std::shared_ptr<platform::Image> logoutNormal();
    static std::shared_ptr<platform::Image> logoutHigh();
    static std::shared_ptr<platform::Image> background_01();
    static std::shared_ptr<platform::Image> background_02();
    static std::shared_ptr<platform::Image> userPicture();
    static std::shared_ptr<platform::Image> directoryIcon();
    static std::shared_ptr<platform::Image> fileIcon();
};

}  // namespace vexo
