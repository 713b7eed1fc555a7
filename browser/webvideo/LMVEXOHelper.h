#pragma once
// The browser's one door into the video component: its configuration "VexoConfig.plist" in the hidden
// cache folder (from the package and from data-file updates, feature "vexo") and the component's start.
// Starting the component runs the component's six start-up steps, one after another, on a background
// queue. The page-video hand-over itself is not built yet.
#include <atomic>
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
};

}  // namespace browser
