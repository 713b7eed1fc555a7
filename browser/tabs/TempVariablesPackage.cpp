#include "browser/tabs/TempVariablesPackage.h"

#include "platform/ui/AlertView.h"

namespace browser {

void TempVariablesPackage::dismissAlerts() {
    for (auto* alert : {&sectrustAlert, &baseAuthAlert}) {
        if (!*alert) continue;
        (*alert)->setDelegate({});
        if ((*alert)->isVisible()) (*alert)->dismissWithClickedButtonIndex((*alert)->cancelButtonIndex(), false);
        alert->reset();
    }
}

}  // namespace browser
