#pragma once
// Toast messages on a window: one process-wide queue shows one message at a time, each fading in over
// 0.3 s to 0.85, staying for its delay, then fading out over 0.3 s before the next starts. A message can
// carry a tick (mode 1) or a cross (mode 2). The shown message keeps clear of the on-screen keyboard and
// turns with the interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform {
struct Notification;
class NotificationCenter;
class Window;
}  // namespace platform

namespace browser {

// The message panel.
class UIWindowMessageView : public platform::View {};

// One queued message; the show calls hand it out as the handle for cancelling.
struct UIWindowMessageEntry {
    enum Status { Queued = 0, Appearing = 1, Shown = 2, Disappearing = 3, Cancelled = 5 };
    std::shared_ptr<UIWindowMessageView> messageView;
    double delay = 0;
    int status = Queued;
};

// Places the shown message: centred in the window, above the keyboard while one is up, turned with the
// status-bar orientation.
class UIWindowMessageFrameChanged {
public:
    UIWindowMessageFrameChanged();
    ~UIWindowMessageFrameChanged();
    UIWindowMessageFrameChanged(const UIWindowMessageFrameChanged&) = delete;
    UIWindowMessageFrameChanged& operator=(const UIWindowMessageFrameChanged&) = delete;

    bool keyboardShow() const { return keyboardShow_; }
    void setKeyboardShow(bool s) { keyboardShow_ = s; }
    const platform::Rect& keyboardFrame() const { return keyboardFrame_; }
    void setKeyboardFrame(const platform::Rect& f) { keyboardFrame_ = f; }

    void windowMessageOrientationChanged();
    void windowMessageKeyboardNotification(const platform::Notification& notification);

private:
    std::weak_ptr<platform::NotificationCenter> center_;
    bool keyboardShow_ = false;
    platform::Rect keyboardFrame_;
};

class UIWindowMessage {
public:
    using Entry = std::shared_ptr<UIWindowMessageEntry>;
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kShownAlpha = 0.85;

    // For 2 seconds.
    static Entry showToastMessage(platform::Window& window, const std::string& text);
    static Entry showMessage(platform::Window& window, const std::string& text, double delay);
    static Entry showMessage(platform::Window& window, const std::string& text, long mode, double delay);
    // A queued message leaves the queue; the shown one fades out now (or as soon as it has appeared).
    static void cancelShowMessage(const Entry& entry);

    // The messages waiting or on screen (the first is the one shown), for inspection.
    static std::size_t queuedCount();
    static Entry currentEntry();
    static std::shared_ptr<UIWindowMessageFrameChanged> frameFollower();
};

}  // namespace browser
