#pragma once
// The thumbnail container's bottom bar: lays its separator line, when one is given, across its top edge.
#include <memory>

#include "platform/ui/View.h"

namespace browser {

class SeparatorLine;

class RSSThumbnailBottomBarView : public platform::View {
public:
    static std::shared_ptr<RSSThumbnailBottomBarView> create(const platform::Rect& frame = {}) {
        return make<RSSThumbnailBottomBarView>(frame);
    }
    const std::shared_ptr<SeparatorLine>& line() const { return _line; }
    void setLine(std::shared_ptr<SeparatorLine> line);
    void layoutSubviews() override;

private:
    std::shared_ptr<SeparatorLine> _line;
};

}  // namespace browser
