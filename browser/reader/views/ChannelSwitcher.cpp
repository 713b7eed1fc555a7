/*
 * Hands out one shared switcher from the singleton registry; its switch call ignores both
 * arguments and changes nothing.
 */
#include "browser/reader/views/ChannelSwitcher.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<ChannelSwitcher> ChannelSwitcher::getInstance() {
    return platform::Singletons::get<ChannelSwitcher>();
}

void ChannelSwitcher::switchToAnotherChannel(const std::shared_ptr<ChannelData>&, const platform::Value&) {}

}  // namespace browser
