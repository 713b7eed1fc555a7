#pragma once
// The tablet's bottom panel of more buttons: its first button sits alone at the top right, the others in a
// row below it; the panel slides 60 points down, partly out of sight, and back.
#include <memory>
#include <vector>

#include "platform/ui/ImageView.h"

namespace vexo {

class HLayoutView;

class VXBrowserBottomView : public platform::ImageView {
public:
    static std::shared_ptr<VXBrowserBottomView> create() {
        return make<VXBrowserBottomView>(platform::Rect{});
    }
    void initWithFrame(const platform::Rect& frame) override;

    // An empty list changes nothing.
    void initButtons(const std::vector<std::shared_ptr<platform::View>>& buttons);
    void showView();
    void hiddenView();
    bool bHidden() const { return _bHidden; }
    const std::vector<std::shared_ptr<platform::View>>& btns() const { return _btns; }
    void setBtns(std::vector<std::shared_ptr<platform::View>> btns) { _btns = std::move(btns); }
    const std::shared_ptr<HLayoutView>& layoutView() const { return _layoutView; }
    void layoutSubviews() override;

private:
    bool _bHidden = false;
    std::vector<std::shared_ptr<platform::View>> _btns;
    std::shared_ptr<HLayoutView> _layoutView;
};

}  // namespace vexo
