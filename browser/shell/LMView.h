#pragma once
// The root view controller's view: the bottom of the browser's view tree in the key window.
#include <memory>

#include "platform/ui/View.h"

namespace browser {

class LMView : public platform::View {
public:
    static std::shared_ptr<LMView> create(const platform::Rect& frame) { return make<LMView>(frame); }
};

}  // namespace browser
