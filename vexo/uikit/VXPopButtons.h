#pragma once
// A panel of buttons that slides out (0.5 s) from the right edge of its parent behind a toggle button and
// slides back when the toggle is pressed again; and a grid container for such buttons that never lays
// itself out.
#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "vexo/uikit/AbstractLayoutView.h"

namespace platform {
class Button;
}

namespace vexo {

class VXPopButtons : public platform::View {
public:
    // Starts hidden: only the toggle shows, at the right end of the frame.
    static std::shared_ptr<VXPopButtons> create(const platform::Rect& frame,
                                                std::vector<std::shared_ptr<platform::Button>> buttons);

    const std::shared_ptr<platform::Button>& btnControl() const { return _btnControl; }
    const std::shared_ptr<platform::View>& btnsView() const { return _btnsView; }
    bool buttonsHidden() const { return _buttonsHidden; }

    // The toggle's action: opens or closes the panel.
    void hideButtonsAction();
    // Closes the panel when it is open.
    void hideBtns();
    // Spaces the buttons evenly over the panel.
    void addBtnsToView(const std::vector<std::shared_ptr<platform::Button>>& buttons);
    void adjustSelfOrigin(bool hidden);
    platform::Rect btnControlFrame(bool hidden) const;
    platform::Rect containerFrame(bool hidden) const;
    void setBtnsFrame();
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Button> _btnControl;
    std::shared_ptr<platform::View> _btnsView;
    std::vector<std::shared_ptr<platform::Button>> _buttons;
    bool _buttonsHidden = true;
};

class VXPopButtonsView : public GridLayoutView {
public:
    void layoutSubviews() override {}
};

}  // namespace vexo
