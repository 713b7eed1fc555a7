#pragma once
// The bar of the tab strip: the strip, a button that reopens the last closed tab and a button that
// switches between normal and private tabs (44 wide only while private tabs exist).
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Image;
}  // namespace platform

namespace browser {

class LMTabContainer;

class LMTabBar : public platform::View {
public:
    static std::shared_ptr<LMTabBar> create(const platform::Rect& frame = {}) { return make<LMTabBar>(frame); }
    ~LMTabBar() override;
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<LMTabContainer>& tabContainer() const { return _tabContainer; }
    const std::shared_ptr<platform::Button>& recoverButton() const { return _recoverButton; }
    const std::shared_ptr<platform::Button>& incognitoSwitchButton() const { return _incognitoSwitchButton; }
    const std::shared_ptr<platform::ImageView>& incognitoSwitchButtonVerticalLine() const {
        return _incognitoSwitchButtonVerticalLine;
    }
    const std::shared_ptr<platform::ImageView>& backgroundImageView() const { return _backgroundImageView; }
    // The privacy tip shown on the first entry into private mode, while it is up.
    static std::shared_ptr<platform::View> incognitoTip();

    void revertLastCloseTab();
    void addBlankTab();
    void changeInconitoMode();
    void enableRecoverButton();
    void tabswitchChooseImage(bool incognito);
    void privacyModeChanged();
    void showIncognitoSwitchButtonTip(const std::shared_ptr<platform::Button>& button);
    static void dismissIncognitoSwitchButtonTip();

    void layoutSubviews() override;

private:
    std::shared_ptr<LMTabContainer> _tabContainer;
    std::shared_ptr<platform::Button> _recoverButton;
    std::shared_ptr<platform::Button> _incognitoSwitchButton;
    std::shared_ptr<platform::ImageView> _incognitoSwitchButtonVerticalLine;
    std::shared_ptr<platform::ImageView> _recoverButtonVerticalLine;
    std::shared_ptr<platform::Image> _switchImageNormal, _switchImageIncognito;
    std::shared_ptr<platform::ImageView> _toobarLineView;
    std::shared_ptr<platform::ImageView> _backgroundImageView;
};

}  // namespace browser
