/*
 * Gives the settings screens a full-screen switch and a way to erase browsing traces, each behind
 * a shared instance. LMViewController holds the real full-screen state: reads ask it, writes go to
 * it first, and the user default is only a copy written afterwards. Each manager also makes its
 * own 94 × 102 grid cell.
 */
#include "browser/settings/LMSettingManagerFullScreen.h"

#include "browser/settings/LMSettingGridCells.h"
#include "browser/shell/LMViewController.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

std::shared_ptr<LMSettingManagerFullScreen> LMSettingManagerFullScreen::sharedInstance() {
    return platform::Singletons::get<LMSettingManagerFullScreen>();
}

// The first sharedInstance() call therefore has an effect of its own: it leaves full screen and
// overwrites the stored flag.
LMSettingManagerFullScreen::LMSettingManagerFullScreen() { setFullScreen(false); }

std::shared_ptr<LMSettingViewFullScreen> LMSettingManagerFullScreen::fullScreenSettingView() {
    return LMSettingViewFullScreen::create(platform::Rect(0, 0, 94, 102));
}

bool LMSettingManagerFullScreen::fullScreen() const {
    return LMViewController::sharedInstance()->isFullScreen();
}

void LMSettingManagerFullScreen::setFullScreen(bool full) {
    LMViewController::sharedInstance()->setFullScreen(full);
    // Stores what the controller reports, not the argument, so the default matches the state
    // really reached.
    platform::UserDefaults::standardUserDefaults()->setBool(fullScreen(), "fullscreen");
}

std::shared_ptr<LMSettingManagerHistory> LMSettingManagerHistory::sharedInstance() {
    return platform::Singletons::get<LMSettingManagerHistory>();
}

std::shared_ptr<platform::View> LMSettingManagerHistory::historySettingView() {
    return LMSettingViewHistory::create(platform::Rect(0, 0, 94, 102));
}

void LMSettingManagerHistory::clearHistory() {
    LMWebHost::sharedInstance()->purgeBrowserHistory();
    LMTabHost::sharedInstance()->purgeAllClosedTabsStack();
}

}  // namespace browser
