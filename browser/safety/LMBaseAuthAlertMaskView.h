#pragma once
// The dimming view under the login dialog and the certificate alert: black at half alpha, filling the view
// it is put in and following its size; its dialogs stay centred across.
#include <memory>

#include <string>

#include "platform/ui/View.h"

namespace platform {
class Button;
}

namespace browser {

class LMBaseAuthAlertMaskView : public platform::View {
public:
    static std::shared_ptr<LMBaseAuthAlertMaskView> create(const platform::Rect& frame) {
        return make<LMBaseAuthAlertMaskView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // Every subview keeps its size and its y and is centred across (whole points).
    void layoutSubviews() override;

    // A mask filling `view`, added to it, resizing with it in width and height.
    static std::shared_ptr<LMBaseAuthAlertMaskView> addToView(platform::View& view);
};

// A dialog button: the certificate button images stretched (caps 12 and 18) and a black title.
std::shared_ptr<platform::Button> makeDialogButton(const std::string& title);

}  // namespace browser
