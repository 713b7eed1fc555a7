#pragma once
// The video channel page plug-in as far as the host needs it: its cache folder and a plain view for the
// movie page.
#include <memory>
#include <string>

#include "browser/tabs/LMPluginProtocol.h"
#include "platform/base/URL.h"

namespace browser {

class LMPluginVideo : public LMPluginProtocol {
public:
    static std::shared_ptr<LMPluginVideo> sharedInstance();
    static std::string name() { return "LMPluginVideo"; }
    static void setCachePath(const std::string& path) { sharedInstance()->_cachePath = path; }
    static void onLoad() {}
    static void onUnload() {}
    // A new video channel view; the address and tab are not used.
    static std::shared_ptr<platform::View> view(const platform::URL& url, const std::string& tabID);

    void onAttachView(const std::shared_ptr<platform::View>&) override {}
    void onDetachView(const std::shared_ptr<platform::View>&) override {}
    void clearCache() override {}
    const std::string& cachePath() const { return _cachePath; }

private:
    std::string _cachePath;
};

}  // namespace browser
