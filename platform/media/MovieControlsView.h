#pragma once
// The system movie player's own controls, drawn over the picture: in the full-screen style a top bar with
// "Done" (so a screen that hides its navigation bar can still be left) and the times, and a bottom bar
// with play/pause; in the embedded style the bottom bar only. A tap on the picture shows or hides them.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace platform {

class Button;
class Label;

class MovieControlsView : public View {
public:
    static std::shared_ptr<MovieControlsView> create(const Rect& frame = {}) {
        return make<MovieControlsView>(frame);
    }
    void initWithFrame(const Rect& frame) override;
    void layoutSubviews() override;

    std::function<void()> onDone;
    std::function<void()> onPlayPause;

    // `fullscreen`: with the top bar and "Done".
    void setFullscreenStyle(bool fullscreen);
    void update(double time, double duration, bool playing);
    void toggle();  // shows or hides the bars

    const std::shared_ptr<Button>& doneButton() const { return _done; }
    const std::shared_ptr<Button>& playButton() const { return _play; }
    bool barsShown() const;

private:
    std::shared_ptr<View> _top, _bottom;
    std::shared_ptr<Button> _done, _play;
    std::shared_ptr<Label> _elapsed, _remaining;
    bool _fullscreen = true;
};

}  // namespace platform
