#pragma once
// A custom button showing one image normally and another while highlighted.
#include <memory>

namespace platform {
class Button;
class Image;
}  // namespace platform

namespace browser::ButtonHelper {

std::shared_ptr<platform::Button> buttonWithImage(std::shared_ptr<platform::Image> image,
                                                  std::shared_ptr<platform::Image> highlightImage);

}  // namespace browser::ButtonHelper
