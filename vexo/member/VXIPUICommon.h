/*
 * Declares stateless helpers that return finished controls as shared pointers, so screens set
 * position, text, font and tag in one call. The caller shares ownership of what it gets. The tag
 * is the number by which a screen can tell its controls apart later.
 */
#pragma once
// Control factories of the account screens and their network test.
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace platform {
// Forward declarations are enough here because the signatures use these types only through
// shared_ptr; code that calls methods on a returned button must include its header itself.
class Button;
class Image;
}  // namespace platform

namespace vexo {

class VXScrollLabel;

struct VXIPUICommon {
    static std::shared_ptr<platform::Label> newLabelWithFrame(
        const platform::Rect& frame, const std::string& text, platform::TextAlignment alignment,
        const platform::Color& textColor, const platform::Font& font, bool sizeToFit, long tag);
    static std::shared_ptr<VXScrollLabel> newScrollLabelWithFrame(const platform::Rect& frame,
                                                                  const std::string& text,
                                                                  platform::TextAlignment alignment,
                                                                  const platform::Color& textColor,
                                                                  const platform::Font& font, long tag);
    // With secure set, the field hides what is typed, as a password entry needs.
    static std::shared_ptr<platform::TextField> newTextFieldWithFrame(
        const platform::Rect& frame, platform::TextBorderStyle borderStyle, const std::string& placeholder,
        const std::string& text, const platform::Color& textColor, const platform::Font& font, bool secure,
        std::weak_ptr<platform::TextFieldDelegate> delegate, long tag);
    // Both images are taken by value and moved into the button, so a caller that still needs them
    // passes copies of its pointers.
    static std::shared_ptr<platform::Button> newButtonWithNormalImage(
        std::shared_ptr<platform::Image> normal, std::shared_ptr<platform::Image> highlighted,
        const std::string& title, const platform::Color& titleColor, const platform::Font& font, long tag);
    // The internet, else the local WiFi, is reachable.
    static bool isNetworkConnect();
};

}  // namespace vexo
