#pragma once
// A one-line message shown in place of the status bar, over the key window: it falls down into the
// status bar's place (or fades in), stays for a duration (or until the next message or hide), and keeps the
// messages shown in a history when asked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace kit {

enum class StatusBarOverlayAnimation { None = 0, Shrink = 1, FallDown = 2 };

class StatusBarOverlay : public platform::View {
public:
    static std::shared_ptr<StatusBarOverlay> sharedInstance();
    void initWithFrame(const platform::Rect& frame) override;

    void setAnimation(StatusBarOverlayAnimation animation) { _animation = animation; }
    StatusBarOverlayAnimation animation() const { return _animation; }
    void setHistoryEnabled(bool enabled) { _historyEnabled = enabled; }
    const std::vector<std::string>& messageHistory() const { return _history; }

    // Shows the message until the next one or hide(); with a duration (seconds) it hides itself after it.
    void postMessage(const std::string& message);
    void postMessage(const std::string& message, double duration);
    void hide();
    bool isShown() const { return _shown; }
    std::string message() const;

    ~StatusBarOverlay() override;

private:
    void show(const std::string& message);
    static platform::Rect barFrame();
    // Stands the overlay upright at `frame` of the interface in the status bar's orientation.
    void place(const platform::Rect& frame);

    std::shared_ptr<platform::Label> _label;
    StatusBarOverlayAnimation _animation = StatusBarOverlayAnimation::None;
    bool _historyEnabled = false;
    std::vector<std::string> _history;
    bool _shown = false;
    std::uint64_t _generation = 0;
    bool _followsTurns = false;
};

}  // namespace kit
