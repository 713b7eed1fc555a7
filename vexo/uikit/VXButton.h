#pragma once
// A plain button with two backgrounds: style 0 the right-bar-button look, any other style the filled
// button look; a 15-point black title.
#include <memory>
#include <string>

#include "platform/ui/Button.h"

namespace vexo {

class VXButton : public platform::Button {
public:
    // The look applied to a platform button.
    static std::shared_ptr<VXButton> create();
    // A custom button with the title for the normal state, then the look (sized before the font is set).
    static std::shared_ptr<VXButton> buttonWithTitle(const std::string& title);

    int style() const { return _style; }
    // Stores the style, sets its backgrounds, sizes to fit and asks for layout.
    void setStyle(int style);

private:
    void initButton();

    int _style = 0;
};

}  // namespace vexo
