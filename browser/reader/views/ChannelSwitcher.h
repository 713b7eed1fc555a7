#pragma once
// The process-wide channel switcher. Switching channels goes through the "rss_switch_channel"
// notification of the my-subscription tiles, so its one operation does nothing.
#include <memory>

#include "platform/base/Value.h"

namespace browser {

class ChannelData;

class ChannelSwitcher {
public:
    // Made on first use.
    static std::shared_ptr<ChannelSwitcher> getInstance();
    void switchToAnotherChannel(const std::shared_ptr<ChannelData>& channel, const platform::Value& userInfo);
};

}  // namespace browser
