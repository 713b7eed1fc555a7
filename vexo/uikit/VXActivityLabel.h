#pragma once
// A spinner beside a one-line text, the pair centred in the view. The spinner takes the text's height (or
// its own, when smaller) while it turns and no room when it is stopped; a text too wide for the view is
// cut at its tail.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Font;
class Label;
}  // namespace platform

namespace vexo {

class VXActivityLabel : public platform::View {
public:
    static constexpr double kSpacing = 6;
    static constexpr double kVerticalMargin = 8;
    static constexpr double kHorizontalInset = 0;

    // Flexible width and height; the label, then the started spinner (gray, 24 × 24).
    static std::shared_ptr<VXActivityLabel> create(const platform::Rect& frame, const std::string& text = {});

    // Starts the spinner on the main thread and returns once it turns (inline on the main thread).
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    void setIsAnimating(bool animating);
    const std::string& text() const;
    void setText(const std::string& text);
    const platform::Font& font() const;
    void setFont(const platform::Font& font);
    const std::shared_ptr<platform::Label>& label() const { return _label; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator() const {
        return _activityIndicator;
    }

    // Keeps the proposed width; the height is the font's x-height and both margins.
    platform::Size sizeThatFits(platform::Size size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ActivityIndicatorView> _activityIndicator;
    std::shared_ptr<platform::Label> _label;
};

}  // namespace vexo
