#pragma once
// What the overlay's controls report to the player screen: the transport bar's, the side panel's and the
// top bar's reports in one interface, plus the information button. A screen answers the events it
// handles; the rest do nothing.
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXPlayerLeftView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"

namespace vexo {

class VXPlayerViewDelegate : public VXPlayerControlViewDelegate,
                             public VXPlayerLeftViewDelegate,
                             public UIPlayerNavigationBarDelegate {
public:
    virtual void videoInfoButtonTouchUpInside() {}
    // The one-hand control's seek, as a fraction of the duration.
    virtual void customPlayerProgressViewTouchUpInside(float /*fraction*/) {}
};

}  // namespace vexo
