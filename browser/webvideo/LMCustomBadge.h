#pragma once
// The number badge of the tool bar's video list button: a stretched picture with the number in white.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class LMCustomBadge : public platform::View {
public:
    static std::shared_ptr<LMCustomBadge> create(const platform::Rect& frame = {}) {
        return make<LMCustomBadge>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    int bageNumber() const { return _bageNumber; }
    // Shows the number; the badge keeps its origin and becomes 5 points wider than the text.
    void setBageNumber(int number);
    const std::shared_ptr<platform::Label>& textLabel() const { return _textLabel; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> _textLabel;
    std::shared_ptr<platform::ImageView> _backgroundImage;
    int _bageNumber = 0;
};

}  // namespace browser
