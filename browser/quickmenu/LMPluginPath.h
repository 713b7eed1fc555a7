#pragma once
// The quick-action menu plug-in: places the floating menu on the main view at the stored edge and height,
// registers its settings section and its cell of the "more" grid, shows or hides the menu as the host,
// the user's switch and full screen require, and keeps the action buttons enabled exactly when their
// action can work, following the tool bar's, the address bar's, the tab host's and the root view's
// notifications.
#include <memory>
#include <string>
#include <vector>

#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Button;
class View;
}  // namespace platform

namespace browser {

class PathMenuView;

// User-defaults keys: the user switched the menu off; the older application's side flag.
inline constexpr const char* kHidePathKey = "hidePath";
inline constexpr const char* kFunBoardPositionKey = "FunBoardPositionKey";

class LMPluginPath : public LMPluginProtocol, public std::enable_shared_from_this<LMPluginPath> {
public:
    static constexpr double kButtonSize = 43;
    static constexpr double kLandscapeMinimumTop = 100;

    static std::shared_ptr<LMPluginPath> sharedInstance();
    static std::string name() { return "LMPluginPath"; }
    static void setCachePath(const std::string&) {}
    static void onLoad() { sharedInstance()->load(); }
    static void onUnload() { sharedInstance()->unload(); }
    static std::shared_ptr<platform::View> view(const platform::URL&, const std::string&) { return nullptr; }

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    void onDetachView(const std::shared_ptr<platform::View>&) override {}
    void clearCache() override {}

    // ---- asked and set by the host ----
    void setPathMenuHiden(bool hidden);
    // Whether the menu is out of sight (also before the load).
    bool isPathMenuHidden() const;
    void setPathShowEnable(bool enable) { canShow_ = enable; }
    bool isPathShowEnable() const { return canShow_; }
    bool isSettingPanelPathHidden() const;
    void upgradePathSettingFromOldVersionApp();

    // ---- used by the menu, its settings and its grid cell ----
    void changleMenuLocation(long side);
    void setSettingPanelPathHidden(bool hidden);
    void onClickScreenFul(platform::Button& sender);
    void onLMPluginBridgeDiDCancelFullScreen();
    void changePathMenuFrame();
    void rotateChangePathMenuFrame();
    void isBlankButtonStatus();
    void setPathEachTagAndPahtCloseTag();
    void addPathMenuInView(const std::shared_ptr<platform::View>& view, bool reFresh);
    void addSettingPathSection();
    void addPathItemToGridView();
    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);

    void onLMPluginBridgeDiDEnterFullScreenNotification(const platform::Notification& n);
    void onLMluginBackAndForwardChangedEnabledNotification(const platform::Notification& n);
    void onLMPluginFavoriteAndrefreshChangedEnabledNotification(const platform::Notification& n);
    void onLMPluginsTabChangedNotification(const platform::Notification& n);

    const std::shared_ptr<PathMenuView>& pathMenuView() const { return pathMenuView_; }

    ~LMPluginPath() override;

private:
    void load();
    void unload();
    // Sets the enabled state of every button with the key.
    void setEnabled(const std::string& key, bool enabled);

    std::shared_ptr<PathMenuView> pathMenuView_;
    bool canShow_ = false;
    std::vector<platform::NotificationCenter::Token> observers_;
};

}  // namespace browser
