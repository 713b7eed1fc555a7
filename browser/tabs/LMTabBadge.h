#pragma once
// The count on a tab: "%u" below 100, "99+" from 100 on, on a stretchable red background.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Label;
class ImageView;
}  // namespace platform

namespace browser {

class LMTabBadge : public platform::View {
public:
    static std::shared_ptr<LMTabBadge> create(const platform::Rect& frame = {}) { return make<LMTabBadge>(frame); }
    void initWithFrame(const platform::Rect& frame) override;
    static double suggestedHeight() { return 30; }
    bool display(unsigned count);
    unsigned count() const { return _count; }
    const std::shared_ptr<platform::Label>& label() const { return _label; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> _label;
    std::shared_ptr<platform::ImageView> _background;
    unsigned _count = 0;
};

}  // namespace browser
