#pragma once
// The quick-action menu's cell of the "more" grid: a switch that shows (selected) or hides the menu. On a
// reader tab the cell takes no touches.
#include <memory>

#include "browser/settings/LMSettingGridCells.h"

namespace browser {

class LMPathSettingView : public LMSettingSwitchCell {
public:
    static std::shared_ptr<LMPathSettingView> create(const platform::Rect& frame = {});
    void onClick() override;
    void onShow() override;
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    // YES disables the label, the button and the cell's touches.
    void setSelfEnabled(bool disabled);

protected:
    bool isOn() const override;

private:
    bool _selected = false;
};

}  // namespace browser
