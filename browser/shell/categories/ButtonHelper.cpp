#include "browser/shell/categories/ButtonHelper.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace browser::ButtonHelper {

std::shared_ptr<platform::Button> buttonWithImage(std::shared_ptr<platform::Image> image,
                                                  std::shared_ptr<platform::Image> highlightImage) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setImage(std::move(image), platform::ControlStateNormal);
    button->setImage(std::move(highlightImage), platform::ControlStateHighlighted);
    button->setContentMode(platform::ContentMode::Center);
    button->setFrame(platform::Rect());
    return button;
}

}  // namespace browser::ButtonHelper
