#pragma once
// The root view controller's view: the bottom of the browser's view tree in the key window. While a page
// web view lies in its tree, views joining or leaving it are offered the page video panel.
#include <memory>

#include "platform/ui/View.h"

namespace browser {

class LMView : public platform::View {
public:
    static std::shared_ptr<LMView> create(const platform::Rect& frame) { return make<LMView>(frame); }
    void didAddSubview(platform::View* subview) override;
    void willRemoveSubview(platform::View* subview) override;
};

}  // namespace browser
