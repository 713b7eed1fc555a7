#pragma once
// A view whose subviews take touches also where they hang over its edges: the scanner places its torch
// and cancel buttons outside the viewfinder's square, and the viewfinder outside its dark background.
#include "platform/ui/View.h"

namespace browser {

class OverhangView : public platform::View {
public:
    bool pointInside(platform::Point p, platform::Event* event) const override;
};

}  // namespace browser
