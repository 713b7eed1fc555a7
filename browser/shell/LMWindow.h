#pragma once
// The browser's key window, made with the main screen's bounds at start-up; the root view controller's
// view is its content.
#include <memory>

#include "platform/ui/Window.h"

namespace browser {

class LMWindow : public platform::Window {
public:
    static std::shared_ptr<LMWindow> create(const platform::Rect& frame) { return make<LMWindow>(frame); }
};

}  // namespace browser
