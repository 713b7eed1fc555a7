#pragma once
// The component's navigation-bar buttons: the bar-button backgrounds, a 15-point white title, and a width
// that follows the title (its width + 20) whenever the title is wider than the normal-state image. The back,
// cancel and done buttons are bar buttons with their look applied again (back) or a fixed title (cancel,
// done; the done button shows the back text, as the bars of the component expect).
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"

namespace vexo {

class VXBarButton : public platform::Button {
public:
    // The bar button with its look and no title.
    static std::shared_ptr<VXBarButton> create();
    // The platform button only: neither look nor title.
    static std::shared_ptr<VXBarButton> createWithFrame(const platform::Rect& frame) {
        return make<VXBarButton>(frame);
    }

    // The platform's title, then the width follows the title (see the header comment).
    void setTitle(const std::optional<std::string>& title, unsigned state);

protected:
    // The look: backgrounds, font, colour, touch highlight, sized to fit.
    void applyBarButtonLook();
};

class VXBackButton : public VXBarButton {
public:
    static std::shared_ptr<VXBackButton> create();
    static std::shared_ptr<VXBackButton> createWithFrame(const platform::Rect& frame) {
        return make<VXBackButton>(frame);
    }
};

class VXCancelButton : public VXBarButton {
public:
    // Titled with VXText's cancel text.
    static std::shared_ptr<VXCancelButton> create();
    static std::shared_ptr<VXCancelButton> createWithFrame(const platform::Rect& frame) {
        return make<VXCancelButton>(frame);
    }
};

class VXDoneButton : public VXBarButton {
public:
    // Titled with VXText's back text.
    static std::shared_ptr<VXDoneButton> create();
    static std::shared_ptr<VXDoneButton> createWithFrame(const platform::Rect& frame) {
        return make<VXDoneButton>(frame);
    }
};

}  // namespace vexo
