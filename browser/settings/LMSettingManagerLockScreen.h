#pragma once
// The orientation lock of the settings: whether the interface may rotate (yes unless the user default
// "lockscreen" is set) and the orientation it is locked to (at start the device's orientation).
#include <memory>

namespace browser {

class LMSettingViewLockScreen;

class LMSettingManagerLockScreen {
public:
    static std::shared_ptr<LMSettingManagerLockScreen> sharedInstance();
    LMSettingManagerLockScreen();
    // A new lock cell of the "more" grid.
    std::shared_ptr<LMSettingViewLockScreen> lockScreenSettingView();
    // Locks to the interface's current orientation (or unlocks) and stores "lockscreen".
    void setLockScreen(bool lock);
    bool isLockScreen() const { return !_allowsRotating; }
    bool allowsRotating() const { return _allowsRotating; }
    void setAllowsRotating(bool allows) { _allowsRotating = allows; }
    int fixedOrientation() const { return _fixedOrientation; }
    void setFixedOrientation(int orientation) { _fixedOrientation = orientation; }

private:
    bool _allowsRotating = true;
    int _fixedOrientation = 0;
};

}  // namespace browser
