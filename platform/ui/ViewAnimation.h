#pragma once
// View animations on the run loop's clock. A block of view changes is applied at once (the end state);
// the completion runs after the delay and duration, scaled by the global time scale (0 in tests makes
// every animation finish on the next pass of the run loop). Block animations and begin/commit blocks
// share one model: each animation records which view properties it changed, and a later animation that
// changes the same property of the same view cuts the earlier one short (its completion reports false).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

enum ViewAnimationOptions : unsigned {
    ViewAnimationOptionLayoutSubviews = 1 << 0,
    ViewAnimationOptionAllowUserInteraction = 1 << 1,
    ViewAnimationOptionBeginFromCurrentState = 1 << 2,
    ViewAnimationOptionRepeat = 1 << 3,
    ViewAnimationOptionAutoreverse = 1 << 4,
    ViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    ViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    ViewAnimationOptionAllowAnimatedContent = 1 << 7,
    ViewAnimationOptionShowHideTransitionViews = 1 << 8,
    ViewAnimationOptionCurveEaseInOut = 0 << 16,
    ViewAnimationOptionCurveEaseIn = 1 << 16,
    ViewAnimationOptionCurveEaseOut = 2 << 16,
    ViewAnimationOptionCurveLinear = 3 << 16,
    ViewAnimationOptionTransitionNone = 0 << 20,
    ViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    ViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    ViewAnimationOptionTransitionCurlUp = 3 << 20,
    ViewAnimationOptionTransitionCurlDown = 4 << 20,
    ViewAnimationOptionTransitionCrossDissolve = 5 << 20,
    ViewAnimationOptionTransitionFlipFromTop = 6 << 20,
    ViewAnimationOptionTransitionFlipFromBottom = 7 << 20,
};

enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };
enum class ViewAnimationTransition {
    None = 0,
    FlipFromLeft = 1,
    FlipFromRight = 2,
    CurlUp = 3,
    CurlDown = 4
};

// What a finished animation reports, for inspection by tests and callers.
struct ViewAnimationRecord {
    std::uint64_t serial = 0;
    std::string animationID;
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    unsigned transition = 0;  // the ViewAnimationOptionTransition… bits of a transition
};

class ViewAnimation {
public:
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    using WillStart = std::function<void(const std::string& animationID, void* context)>;
    using DidStop = std::function<void(const std::string& animationID, bool finished, void* context)>;

    // ---- block animations ----
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const Animations& animations, Completion completion);
    static void animateWithDuration(double duration, const Animations& animations,
                                    Completion completion = {});
    // Changes made in `animations` to the view's subtree, shown as a transition of the options' kind.
    static void transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                                   const Animations& animations, Completion completion);
    // Replaces `from` by `to` in from's superview (or hides/shows them with ShowHideTransitionViews).
    static void transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                                   double duration, unsigned options, Completion completion);

    // ---- begin/commit blocks (they nest; settings apply to the innermost open block) ----
    static void beginAnimations(const std::string& animationID, void* context = nullptr);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrent);
    // The delegate the selectors go to: once it is gone they are not called.
    static void setAnimationDelegate(std::weak_ptr<void> delegate);
    static void setAnimationWillStartSelector(WillStart selector);
    static void setAnimationDidStopSelector(DidStop selector);
    static void setAnimationTransition(ViewAnimationTransition transition, const std::shared_ptr<View>& view,
                                       bool cache);

    // ---- global switches ----
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const Animations& animations);
    // Multiplies every delay and duration (1 by default; 0 finishes animations on the next pass).
    static void setTimeScale(double scale);
    static double timeScale();

    // ---- state ----
    static bool isInsideAnimationBlock();
    static size_t runningAnimationCount();
    // True while an animation that does not allow interaction changes a property of the view.
    static bool isAnimatingWithoutInteraction(const View* view);
    // The most recently started animations (newest last; a short history for inspection).
    static const std::vector<ViewAnimationRecord>& recentAnimations();
};

}  // namespace platform
