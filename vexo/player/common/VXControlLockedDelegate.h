#pragma once
// The one report the player's bar, side panel and time progress share: a control was used while the
// controls are locked. Their delegates derive from it virtually, so a screen answering all three
// implements it once.
namespace vexo {

class VXControlLockedDelegate {
public:
    virtual ~VXControlLockedDelegate() = default;
    virtual void controlLocked() {}
};

}  // namespace vexo
