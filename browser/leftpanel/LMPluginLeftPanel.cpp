#include "browser/leftpanel/LMPluginLeftPanel.h"

#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMPluginLeftPanel> LMPluginLeftPanel::sharedInstance() {
    return platform::Singletons::get<LMPluginLeftPanel>();
}

LMPluginLeftPanel::~LMPluginLeftPanel() {
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void LMPluginLeftPanel::onLoad() {
    auto self = sharedInstance();
    if (self->_observing) return;
    self->_observing = true;
    std::weak_ptr<LMPluginLeftPanel> weak = self;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPluginBridgeHistoryItemsNotification, nullptr,
        [weak](const platform::Notification& n) {
            auto me = weak.lock();
            auto items = n.objectAs<std::vector<LMPluginLefPanelHistory>>();
            if (me && items) me->_history = *items;
        },
        self.get());
}

}  // namespace browser
