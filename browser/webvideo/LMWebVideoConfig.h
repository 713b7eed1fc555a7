#pragma once
// The web-video configuration, replaced by data-file updates (feature "webvideoconfig"). Stand-in until
// web-video detection is built: it keeps the configuration dictionary in its file.
#include <memory>
#include <string>

#include "browser/shell/FeatureUpdateHandler.h"
#include "platform/base/Value.h"

namespace browser {

class LMWebVideoConfig : public FeatureUpdateHandler {
public:
    static std::shared_ptr<LMWebVideoConfig> sharedInstance();
    // <hidden cache>/WebVideoConfig/webVideoConfig.plist
    static std::string configPath();

    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;
    void writeVideoConfig(const platform::Value& config);
    const platform::Value& config() const { return _config; }

    LMWebVideoConfig();

private:
    platform::Value _config;
};

}  // namespace browser
