#pragma once
// Full screen through the root view controller, remembered under "fullscreen"; the browser starts without it.
#include <memory>

namespace platform {
class View;
}

namespace browser {

class LMSettingViewFullScreen;

class LMSettingManagerFullScreen {
public:
    static std::shared_ptr<LMSettingManagerFullScreen> sharedInstance();
    LMSettingManagerFullScreen();
    std::shared_ptr<LMSettingViewFullScreen> fullScreenSettingView();
    bool fullScreen() const;
    void setFullScreen(bool fullScreen);
};

// Clears the browsing history and the closed-tab stacks.
class LMSettingManagerHistory {
public:
    static std::shared_ptr<LMSettingManagerHistory> sharedInstance();
    std::shared_ptr<platform::View> historySettingView();
    void clearHistory();
};

}  // namespace browser
