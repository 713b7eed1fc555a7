#pragma once
// The base of every scanner screen: the title bar's look, the title label, the back button and the
// buttons built from the scanner's resource bundle.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Color;
}  // namespace platform

namespace browser {

class LMZXingBaseViewController : public platform::ViewController {
public:
    static constexpr const char* kImagePathFormat = "ZXingResources.bundle/Images/";
    static constexpr const char* kTitleColor = "#767367";
    static constexpr double kTitleMinimumFontSize = 12;
    static constexpr const char* kBackTitle = "  返回";

    static std::string pathForImageName(const std::string& name);
    static platform::Color colorForHex(const std::string& hex);
    void customizeNavigationBar();
    std::shared_ptr<platform::Button> buttonWithTitle(const std::string& title);
    std::shared_ptr<platform::Button> buttonWithTitle(const std::string& title, const std::string& image,
                                                      const std::string& pressedImage);
    std::shared_ptr<platform::Button> backButton();
    void navigateBack();
    void setTitleViewForTitle(const std::string& title, double width = 320);
};

}  // namespace browser
