#pragma once
// A speech bubble that shows a play time beside the thumb of the one-hand play ring while it is dragged.
// The bubble is always 80 × 30 points from the view's origin with its pointer on the right edge; only the
// gloss's split follows the view's height. With bPosRight false the text is turned by 180° about the
// bubble's text centre (for the mirrored, quarter-turned layout), not the bubble.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace vexo {

class VXPlayerCurrentTimeView : public platform::View {
public:
    static std::shared_ptr<VXPlayerCurrentTimeView> create(const platform::Rect& frame = {}) {
        return make<VXPlayerCurrentTimeView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;

    // The setters store only; the owner asks for the redraw.
    const std::optional<std::string>& timeStr() const { return _timeStr; }
    void setTimeStr(std::optional<std::string> text) { _timeStr = std::move(text); }
    bool bPosRight() const { return _bPosRight; }
    void setBPosRight(bool right) { _bPosRight = right; }

private:
    std::optional<std::string> _timeStr;
    bool _bPosRight = true;
};

}  // namespace vexo
