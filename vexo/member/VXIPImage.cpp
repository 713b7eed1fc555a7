/*
 * Maps each image of the account screens to one fixed file name. Every accessor goes through
 * named(), which puts the folder in front of the name and asks platform::Image for the result.
 * Nothing is kept here between calls, so each call makes a fresh request.
 */
#include "vexo/member/VXIPImage.h"

#include "platform/ui/Image.h"

namespace vexo {

std::shared_ptr<platform::Image> VXIPImage::named(const std::string& file) {
    // The folder constant ends in a slash, so plain joining is enough: "eyeIcon.png" becomes
    // "VIP.bundle/Images/eyeIcon.png". A name passed in must not start with a slash.
    return platform::Image::imageNamed(std::string(kFolder) + file);
}

std::shared_ptr<platform::Image> VXIPImage::selected() { return named("selected.png"); }
std::shared_ptr<platform::Image> VXIPImage::unselected() { return named("unselected.png"); }
std::shared_ptr<platform::Image> VXIPImage::loginNormal() { return named("login_normal.png"); }
std::shared_ptr<platform::Image> VXIPImage::loginHigh() { return named("login_high.png"); }
std::shared_ptr<platform::Image> VXIPImage::registerNormal() { return named("register_normal.png"); }
std::shared_ptr<platform::Image> VXIPImage::registerHigh() { return named("register_high.png"); }
std::shared_ptr<platform::Image> VXIPImage::eyeIcon() { return named("eyeIcon.png"); }
std::shared_ptr<platform::Image> VXIPImage::logoutNormal() { return named("logout_normal.png"); }
std::shared_ptr<platform::Image> VXIPImage::logoutHigh() { return named("logout_high.png"); }
std::shared_ptr<platform::Image> VXIPImage::background_01() { return named("background_01.png"); }
std::shared_ptr<platform::Image> VXIPImage::background_02() { return named("background_02.png"); }
std::shared_ptr<platform::Image> VXIPImage::userPicture() { return named("userPicture.png"); }
std::shared_ptr<platform::Image> VXIPImage::directoryIcon() { return named("directoryIcon.png"); }
std::shared_ptr<platform::Image> VXIPImage::fileIcon() { return named("fileIcon.png"); }

}  // namespace vexo
