#pragma once
// The tablet browser's curved quick menu: three items (refresh, download manager, setup) on the curved-menu
// background, spread from straight left over three eighths of a turn around the centre of its frame.
#include <memory>

#include "kit/ArcFanMenu.h"

namespace vexo {

class VXCurveMenu_iPad : public kit::ArcFanMenu {
public:
    static std::shared_ptr<VXCurveMenu_iPad> create(const platform::Rect& frame);
};

}  // namespace vexo
