#pragma once
// The browser's one door into the video component: its configuration "VexoConfig.plist" in the hidden
// cache folder (from the package and from data-file updates, feature "vexo") and the component's start.
// Starting the component runs the component's six start-up steps, one after another, on a background
// queue. The page-video hand-over itself is not built yet.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/shell/FeatureUpdateHandler.h"

namespace vexo {
class VexoApp;
}

namespace browser {

class LMVEXOHelper : public FeatureUpdateHandler, public std::enable_shared_from_this<LMVEXOHelper> {
public:
    static std::shared_ptr<LMVEXOHelper> sharedInstance();
    static std::string configPath();
    // Starts the video component on a global background queue and returns at once; isStarted() turns
    // true when the start-up steps have run.
    static void initializeVexo();
    // Puts the package's "VexoConfig.plist" in place when the working copy is missing or older.
    static void copyResource();

    // Whether the text holds a video-component link ("vexo://<digits>|<40 word characters>|…|", the
    // colon, slashes and bars possibly percent-escaped).
    static bool isVexoLink(const std::string& text);
    // Hands the first video-component link in the text to the player: false when the component is off,
    // a hand-over is playing, or the text holds no link.
    static bool checkVexoAndPlayForUrlStr(const std::string& text);
    // The player the links go to (list, index); true when it took them. None until the player is linked.
    using PlayHandler = std::function<bool(const std::vector<std::string>&, int)>;
    void setPlayHandler(PlayHandler handler) { _playHandler = std::move(handler); }
    void setEnabled(bool enabled) { _enabled = enabled; }

    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;
    // Reads the working copy (a missing file changes nothing).
    void initConfig();
    bool enabled() const { return _enabled; }
    bool enableInVideoPage() const { return _enableInVideoPage; }
    long long version() const { return _version; }
    bool isStarted() const { return _started; }
    std::shared_ptr<vexo::VexoApp> vexoApp() const { return _vexoApp; }

private:
    std::atomic<bool> _enabled{false};
    std::atomic<bool> _enableInVideoPage{false};
    std::atomic<long long> _version{0};
    std::atomic<bool> _started{false};
    std::shared_ptr<vexo::VexoApp> _vexoApp;
    PlayHandler _playHandler;
};

}  // namespace browser
