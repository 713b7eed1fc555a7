#pragma once
// The browser's one door into the video component: its configuration "VexoConfig.plist" in the hidden
// cache folder (from the package and from data-file updates, feature "vexo") and the component's start.
// Stand-in until the video hand-over is built: the configuration is complete; starting the component
// loads the configuration on a background queue (the component itself is not linked yet).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "browser/shell/FeatureUpdateHandler.h"

namespace browser {

class LMVEXOHelper : public FeatureUpdateHandler, public std::enable_shared_from_this<LMVEXOHelper> {
public:
    static std::shared_ptr<LMVEXOHelper> sharedInstance();
    static std::string configPath();
    // Starts the video component on a global background queue and returns at once.
    static void initializeVexo();
    // Puts the package's "VexoConfig.plist" in place when the working copy is missing or older.
    static void copyResource();

    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;
    // Reads the working copy (a missing file changes nothing).
    void initConfig();
    bool enabled() const { return _enabled; }
    bool enableInVideoPage() const { return _enableInVideoPage; }
    long long version() const { return _version; }
    bool isStarted() const { return _started; }

private:
    std::atomic<bool> _enabled{false};
    std::atomic<bool> _enableInVideoPage{false};
    std::atomic<long long> _version{0};
    std::atomic<bool> _started{false};
};

}  // namespace browser
