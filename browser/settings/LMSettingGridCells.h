#pragma once
// The browser's own cells of the "more" grid: switch cells (orientation lock, full screen) that show their
// state in a composed picture, action cells (clear history, close all tabs, new incognito tab) and the
// whole-row brightness slider that dims the window with a black overlay.
#include <memory>
#include <string>

#include "browser/popover/GridView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

namespace browser {

// A cell with a button over a grey label; a tap on the button or anywhere else on the cell acts once.
class LMSettingGridCell : public platform::View, public PopoverGridViewProtocol {
public:
    void onShow() override {}
    virtual void onClick() = 0;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    const std::shared_ptr<platform::Button>& button() const { return _button; }
    const std::shared_ptr<platform::Label>& label() const { return _label; }

protected:
    // Builds the button and the label showing the localised text of `textKey`.
    void setUp(const std::string& textKey);
    // The action cells' layout: the button across the cell above the label's bottom 40 points.
    void layOutWideButton();
    std::shared_ptr<platform::Button> _button;
    std::shared_ptr<platform::Label> _label;
};

class LMSettingSwitchCell : public LMSettingGridCell {
public:
    // The 60 × 60 picture of a state: the icon (pressed when on) at the top, the switch picture under it.
    std::shared_ptr<platform::Image> image(bool on) const;
    void layoutSubviews() override;
    void onShow() override;
    const std::shared_ptr<platform::Image>& offImage() const { return _image; }
    const std::shared_ptr<platform::Image>& highlightedImage() const { return _highlightedImage; }

protected:
    void setUpSwitch(const std::string& icon, const std::string& pressedIcon, const std::string& textKey);
    virtual bool isOn() const = 0;
    std::string _icon, _pressedIcon;
    std::shared_ptr<platform::Image> _image, _highlightedImage;
};

class LMSettingViewLockScreen : public LMSettingSwitchCell {
public:
    static std::shared_ptr<LMSettingViewLockScreen> create(const platform::Rect& frame = {});
    void onClick() override;

protected:
    bool isOn() const override;
};

class LMSettingViewFullScreen : public LMSettingSwitchCell {
public:
    static std::shared_ptr<LMSettingViewFullScreen> create(const platform::Rect& frame = {});
    void onClick() override;
    void setFullScreenEnable(bool enable);

protected:
    bool isOn() const override;
};

// The private-mode switch; made only by LMIncognitoManager::privacySettingView, laid out like an action cell.
class LMSettingViewPrivacy : public LMSettingSwitchCell {
public:
    static std::shared_ptr<LMSettingViewPrivacy> create(const platform::Rect& frame = {});
    void layoutSubviews() override { layOutWideButton(); }
    void onClick() override;

protected:
    bool isOn() const override;
};

class LMSettingActionCell : public LMSettingGridCell, public platform::AlertViewDelegate {
public:
    void layoutSubviews() override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long index) override;
    // The question the cell last asked (none yet).
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }

protected:
    void setUpAction(const std::string& icon, const std::string& pressedIcon, const std::string& textKey);
    // Asks before acting; `confirmed` runs for any button but cancel.
    void ask(const std::string& messageKey, const std::string& cancelKey, const std::string& otherKey);
    virtual void confirmed() {}
    std::shared_ptr<platform::AlertView> _alert;
};

class LMSettingViewHistory : public LMSettingActionCell {
public:
    static std::shared_ptr<LMSettingViewHistory> create(const platform::Rect& frame = {});
    void onClick() override;

protected:
    void confirmed() override;
};

class LMSettingViewCloseAllTabs : public LMSettingActionCell {
public:
    static std::shared_ptr<LMSettingViewCloseAllTabs> create(const platform::Rect& frame = {});
    void onClick() override;

protected:
    void confirmed() override;
};

class LMSettingViewNewIncognitoTab : public LMSettingActionCell {
public:
    static std::shared_ptr<LMSettingViewNewIncognitoTab> create(const platform::Rect& frame = {});
    void onClick() override;
};

class LMSettingViewBrightness : public platform::View, public PopoverGridViewProtocol {
public:
    static constexpr const char* kBrightnessKey = "brightness";
    static std::shared_ptr<LMSettingViewBrightness> create(const platform::Rect& frame = {});
    void initEx();
    void onShow() override;
    void onBrightnessHandle();
    void doStatistic();
    const std::shared_ptr<platform::Slider>& brightness() const { return _brightness; }
    const std::shared_ptr<platform::View>& alphaView() const { return _alphaView; }

private:
    std::shared_ptr<platform::Slider> _brightness;
    std::shared_ptr<platform::View> _alphaView;
};

}  // namespace browser
