#pragma once
// A spinning activity indicator in three styles (white large 37 points, white and grey 20 points); it turns
// on the run loop while animating and hides when stopped unless told otherwise.
#include <optional>

#include "platform/ui/View.h"

namespace platform {

class Timer;

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    static std::shared_ptr<ActivityIndicatorView> withStyle(ActivityIndicatorViewStyle style);
    static std::shared_ptr<ActivityIndicatorView> create(const Rect& frame = {}) {
        return make<ActivityIndicatorView>(frame);
    }
    ~ActivityIndicatorView() override;
    void initWithFrame(const Rect& frame) override;

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
    const std::optional<Color>& color() const { return color_; }
    void setColor(std::optional<Color> c) {
        color_ = std::move(c);
        setNeedsDisplay();
    }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    // Which of the twelve spokes is brightest now.
    int phase() const { return phase_; }

    void drawRect(const Rect& rect) override;
    Size sizeThatFits(Size) const override;

private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    std::shared_ptr<Timer> timer_;
    int phase_ = 0;
};

}  // namespace platform
