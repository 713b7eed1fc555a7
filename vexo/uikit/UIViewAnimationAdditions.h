#pragma once
// The component's view animations: flip and curl transitions that add, remove or exchange subviews, frame
// moves, and fades that may call back 0.21 s later.
#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform {
class View;
}

namespace vexo::UIViewAnimationAdditions {

using platform::View;

// Flip from the right (or left) in 0.5 s, adding the subview inside the transition.
void addSubviewFlipAnimation(const std::shared_ptr<View>& view, const std::shared_ptr<View>& subview,
                             bool right);
void removeSubviewFlipAnimation(const std::shared_ptr<View>& view, const std::shared_ptr<View>& subview,
                                bool right);
// Curl up (or down) in 0.75 s exchanging the hidden view and the new one; the new one is shown in front.
void addSubviewFlipAnimation(const std::shared_ptr<View>& view, const std::shared_ptr<View>& newView,
                             const std::shared_ptr<View>& hiddenView, bool up);
void animationToFrame(const std::shared_ptr<View>& view, const platform::Rect& frame);
void animationToFrame(const std::shared_ptr<View>& view, const platform::Rect& frame, double duration,
                      std::function<void()> didStop);
// Nothing when the alpha already is the target; else fades in a "fadealpha" block and, when given,
// calls `then` 0.21 s later.
void fadeAlphaTo(const std::shared_ptr<View>& view, double alpha, std::function<void()> then = {});
void fadeIn(const std::shared_ptr<View>& view);
void fadeOut(const std::shared_ptr<View>& view);

}  // namespace vexo::UIViewAnimationAdditions
