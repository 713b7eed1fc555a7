/*
 * Animates changes to a view by making them between ViewAnimation's beginAnimations and
 * commitAnimations. Those calls take no block object, so the settings and the change to the
 * hierarchy, frame or alpha belong to whichever block is open, and their place between the two
 * calls matters. The null checks come before a block is opened, so an early return never leaves
 * one uncommitted. The short animationToFrame, fadeIn and fadeOut only fill in arguments for the
 * fuller functions.
 */
#include "vexo/uikit/UIViewAnimationAdditions.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace vexo::UIViewAnimationAdditions {

using platform::ViewAnimation;
using platform::ViewAnimationTransition;

namespace {
ViewAnimationTransition flipTransition(bool right) {
    return right ? ViewAnimationTransition::FlipFromRight : ViewAnimationTransition::FlipFromLeft;
}
}  // namespace

void addSubviewFlipAnimation(const std::shared_ptr<View>& view, const std::shared_ptr<View>& subview,
                             bool right) {
    if (!view || !subview) return;
    ViewAnimation::beginAnimations("");
    ViewAnimation::setAnimationDuration(0.5);
    ViewAnimation::setAnimationDelegate(view);
    // The transition is set on the container, so it is the container that turns while its content
    // changes.
    ViewAnimation::setAnimationTransition(flipTransition(right), view, true);
    view->addSubview(subview);
    ViewAnimation::commitAnimations();
    view->bringSubviewToFront(subview.get());
}

void removeSubviewFlipAnimation(const std::shared_ptr<View>& view, const std::shared_ptr<View>& subview,
                                bool right) {
    if (!view || !subview) return;
    ViewAnimation::beginAnimations("");
    ViewAnimation::setAnimationDuration(0.5);
    ViewAnimation::setAnimationDelegate(view);
    ViewAnimation::setAnimationTransition(flipTransition(right), view, true);
    subview->removeFromSuperview();
    ViewAnimation::commitAnimations();
}

void addSubviewFlipAnimation(const std::shared_ptr<View>& view, const std::shared_ptr<View>& newView,
                             const std::shared_ptr<View>& hiddenView, bool up) {
    if (!view || !newView) return;
    // Only a newView without a superview is added, and this happens before the lookup below so
    // that it has an index to exchange.
    if (!newView->superview()) view->addSubview(newView);
    ViewAnimation::beginAnimations("ViewExcangeAnimation");
    ViewAnimation::setAnimationDuration(0.75);
    ViewAnimation::setAnimationCurve(platform::ViewAnimationCurve::EaseInOut);
    ViewAnimation::setAnimationTransition(
        up ? ViewAnimationTransition::CurlUp : ViewAnimationTransition::CurlDown, view, true);
    const auto& subviews = view->subviews();
    // A null hiddenView, or one that is not a child of view, is not found and the exchange is
    // skipped. With children [A, hidden, B, new] the indexes are 1 and 3, and those two places are
    // swapped.
    auto hiddenAt = std::find(subviews.begin(), subviews.end(), hiddenView);
    auto newAt = std::find(subviews.begin(), subviews.end(), newView);
    if (hiddenAt != subviews.end() && newAt != subviews.end())
        view->exchangeSubviews(static_cast<std::size_t>(hiddenAt - subviews.begin()),
                               static_cast<std::size_t>(newAt - subviews.begin()));
    ViewAnimation::commitAnimations();
    // The old view is hidden rather than removed, so a later call with the two roles swapped finds
    // both among the children and can turn back.
    newView->setHidden(false);
    if (hiddenView) hiddenView->setHidden(true);
    view->bringSubviewToFront(newView.get());
}

void animationToFrame(const std::shared_ptr<View>& view, const platform::Rect& frame) {
    // The empty function means that no delegate and no did-stop handler are set.
    animationToFrame(view, frame, 0.5, {});
}

void animationToFrame(const std::shared_ptr<View>& view, const platform::Rect& frame, double duration,
                      std::function<void()> didStop) {
    if (!view) return;
    ViewAnimation::beginAnimations("");
    ViewAnimation::setAnimationDuration(duration);
    if (didStop) {
        ViewAnimation::setAnimationDelegate(view);
        // The handler drops its three arguments, so didStop is called in the same way whatever the
        // bool reports.
        ViewAnimation::setAnimationDidStopSelector(
            [didStop = std::move(didStop)](const std::string&, bool, void*) { didStop(); });
    }
    view->setFrame(frame);
    ViewAnimation::commitAnimations();
}

void fadeAlphaTo(const std::shared_ptr<View>& view, double alpha, std::function<void()> then) {
    // The comparison is exact, and at the target `then` is dropped too, so a caller cannot count
    // on it being called.
    if (!view || view->alpha() == alpha) return;
    ViewAnimation::beginAnimations("fadealpha");
    view->setAlpha(alpha);
    ViewAnimation::commitAnimations();
    // This timer is independent of the animation, whose duration is left at the platform's
    // default. Setting a duration in the block above means adapting the 0.21 s as well.
    if (then) platform::RunLoop::main().postAfter(0.21, std::move(then));
}

void fadeIn(const std::shared_ptr<View>& view) { fadeAlphaTo(view, 1); }
void fadeOut(const std::shared_ptr<View>& view) { fadeAlphaTo(view, 0); }

}  // namespace vexo::UIViewAnimationAdditions
