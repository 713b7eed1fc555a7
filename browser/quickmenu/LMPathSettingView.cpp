#include "browser/quickmenu/LMPathSettingView.h"

#include "browser/quickmenu/LMPluginPath.h"
#include "browser/shell/ModuleOperationStatistics.h"

namespace browser {

std::shared_ptr<LMPathSettingView> LMPathSettingView::create(const platform::Rect& frame) {
    auto cell = make<LMPathSettingView>(frame);
    cell->setUpSwitch("more_path.png", "more_path_pressed.png", "LMPopoverGridView_Path");
    return cell;
}

bool LMPathSettingView::isOn() const { return !LMPluginPath::sharedInstance()->isSettingPanelPathHidden(); }

void LMPathSettingView::setSelected(bool selected) {
    _selected = selected;
    _button->setImage(selected ? _highlightedImage : _image, platform::ControlStateNormal);
}

void LMPathSettingView::onShow() { setSelected(isOn()); }

void LMPathSettingView::onClick() {
    ModuleOperationStatistics::getInstance()->operationStatistics(17, 1, 0);
    setSelected(!_selected);
    LMPluginPath::sharedInstance()->setSettingPanelPathHidden(!_selected);
}

void LMPathSettingView::setSelfEnabled(bool disabled) {
    _label->setEnabled(!disabled);
    _button->setEnabled(!disabled);
    setUserInteractionEnabled(!disabled);
}

}  // namespace browser
