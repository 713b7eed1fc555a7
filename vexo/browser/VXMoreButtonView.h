#pragma once
// The phone's panel of more buttons: a grey image view that places its buttons in 2 rows of 3 in portrait
// and 1 row of 6 in landscape with even gaps, and lays itself out again when the status bar turns.
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"

namespace vexo {

class VXMoreButtonView : public platform::ImageView {
public:
    static std::shared_ptr<VXMoreButtonView> create() { return make<VXMoreButtonView>(platform::Rect{}); }
    ~VXMoreButtonView() override;
    void initWithFrame(const platform::Rect& frame) override;

    void setSubViews(const std::vector<std::shared_ptr<platform::View>>& buttons);
    void layoutSubviews() override;
    void layoutButtonsWidth();
    // Lays the panel out on the main run loop, without waiting.
    void layoutInMainThread();

private:
    platform::NotificationCenter::Token _rotationObserver = 0;
};

}  // namespace vexo
