#include "browser/tabs/LMPluginBridge.h"

#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

// The start view until the start page plug-in provides its own: a light page with the product's greeting.
class LMPlainStartView : public platform::View, public LMViewPluginProtocol {
public:
    void initWithFrame(const platform::Rect& frame) override {
        platform::View::initWithFrame(frame);
        setBackgroundColor(platform::Color::rgb255(243, 243, 243));
        auto label = platform::Label::create(platform::Rect(0, 120, frame.width(), 40));
        label->setText(platform::Bundle::mainBundle()->localizedStringForKey("KLStartView_Welcome"));
        label->setFont(platform::Font::boldSystemFontOfSize(24));
        label->setTextColor(platform::Color::rgb255(120, 128, 140));
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setBackgroundColor(std::nullopt);
        label->setAutoresizingMask(platform::FlexibleWidth);
        addSubview(label);
    }
};

}  // namespace

std::shared_ptr<LMPluginBridge> LMPluginBridge::sharedInstance() {
    return platform::Singletons::get<LMPluginBridge>();
}

std::shared_ptr<platform::View> LMPluginBridge::starterPageView() {
    return platform::View::make<LMPlainStartView>(platform::Rect(0, 0, 768, 900));
}

bool LMPluginBridge::allowsRotating() const { return LMSettingManagerLockScreen::sharedInstance()->allowsRotating(); }

int LMPluginBridge::fixedOrientation() const { return LMSettingManagerLockScreen::sharedInstance()->fixedOrientation(); }

void LMPluginBridge::setFixedOrientation(int orientation) {
    LMSettingManagerLockScreen::sharedInstance()->setFixedOrientation(orientation);
}

void LMPluginBridge::onDetatchPluginView(const std::shared_ptr<platform::View>& view) { _detached.push_back(view); }

}  // namespace browser
