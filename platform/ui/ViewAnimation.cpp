/*
 * Turns blocks of view changes into timed start and end callbacks; the views already hold their
 * end values when a block closes, and nothing is interpolated here. A snapshot of the window trees
 * before the changes is compared with one taken after them, which tells which property of which
 * view changed. These keys go into a table of running animations by serial, where a newer
 * animation takes shared keys away from older ones. Closure blocks pass through runBlock and
 * begin/commit pairs through a separate pending stack, and both end in finishBlock. The run loop
 * later calls finishAnimation, which reports the result.
 */
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Contents is not compared between snapshots. It is the key a transition claims for its view, so
// two transitions of one view compete even when no property changed.
enum Property { Position, Bounds, TransformProp, Opacity, Background, Hidden, Contents };

// The state of one view at one moment. The weak pointer keeps a snapshot from extending the view's
// life and later shows whether the raw pointer used as map key still means the same view.
struct Props {
    std::weak_ptr<View> view;
    Point position;
    Rect bounds;
    Transform3D transform;
    double opacity = 1;
    std::optional<Color> background;
    bool hidden = false;
};

using Snapshot = std::map<const View*, Props>;
using Key = std::pair<const View*, int>;

// Records the view and then, recursively, its whole subtree, hidden views included.
void collect(const std::shared_ptr<View>& v, Snapshot& out) {
    Layer& l = v->layer();
    out[v.get()] =
        Props{v, l.position(), l.bounds(), l.transform(), l.opacity(), l.backgroundColor(), l.isHidden()};
    for (const auto& s : v->subviews()) collect(s, out);
}

// `extra` brings in a transition view that may not be in a window yet. If it is in one, its
// entries are just written again under the same keys.
Snapshot snapshot(const std::shared_ptr<View>& extra) {
    Snapshot s;
    for (const auto& w : Application::sharedApplication()->windows()) collect(w, s);
    if (extra) collect(extra, s);
    return s;
}

// The settings of one animation from its start until finishBlock. The 0.2 duration matters for
// begin/commit blocks that set none; the closure forms overwrite it.
struct Block {
    std::uint64_t serial = 0;
    std::string animationID;
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0;
    unsigned options = 0;
    double repeatCount = 0;
    bool autoreverses = false;
    // Needed because an empty weak pointer also counts as expired: this tells "no delegate was
    // set" from "the delegate is gone".
    bool hasDelegate = false;
    std::weak_ptr<void> delegate;
    ViewAnimation::WillStart willStart;
    ViewAnimation::DidStop didStop;
    ViewAnimation::Completion completion;
    unsigned transition = 0;
    std::shared_ptr<View> transitionView;
    Snapshot before;
};

// An animation whose end is still to come. `timer` stays 0 when there is nothing to cancel,
// because the end was posted directly or the animation repeats forever.
struct Running {
    std::vector<std::pair<std::weak_ptr<View>, Key>> keys;
    std::function<void(bool)> finish;
    // Turns false as soon as a newer animation takes one key. If other keys remain, the end still
    // comes at its normal time but reports false.
    bool finished = true;
    bool interactive = true;
    std::uint64_t timer = 0;
};

struct AnimationState {
    double timeScale = 1;
    bool enabled = true;
    std::uint64_t nextSerial = 1;
    std::vector<Block> stack;
    std::map<std::uint64_t, Running> running;
    std::vector<ViewAnimationRecord> recent;
};

AnimationState& state() { return *Singletons::get<AnimationState>(); }

// The entry leaves the table before its callback runs, because the callback may start animations
// and change the table. A second call for the same serial finds nothing, so each end is reported
// at most once.
void finishAnimation(std::uint64_t serial, bool finishedFlag) {
    auto& st = state();
    auto it = st.running.find(serial);
    if (it == st.running.end()) return;
    Running r = std::move(it->second);
    st.running.erase(it);
    if (r.finish) r.finish(finishedFlag && r.finished);
}

// Takes the properties `keys` away from earlier animations; one left with nothing reports unfinished now.
void interruptEarlier(std::uint64_t serial, const std::vector<std::pair<std::weak_ptr<View>, Key>>& keys) {
    auto& st = state();
    std::vector<std::uint64_t> emptied;
    for (auto& [s, r] : st.running) {
        // Serials follow the start of a block, not its commit. A begin block with serial 5 that is
        // committed after an inner animation with serial 6 leaves the inner one alone.
        if (s >= serial) continue;
        size_t before = r.keys.size();
        std::erase_if(r.keys, [&](const auto& k) {
            return std::any_of(keys.begin(), keys.end(), [&](const auto& n) { return n.second == k.second; });
        });
        if (r.keys.size() != before) {
            r.finished = false;
            // Only an animation that lost its last key here is listed. One that had no keys from
            // the start cannot be interrupted and runs its full time.
            if (r.keys.empty()) emptied.push_back(s);
        }
    }
    // The end is posted, not called here, so completions do not run in the middle of the caller's
    // block. Until that pass the entry stays in the table and still counts as running.
    for (auto s : emptied) {
        auto it = st.running.find(s);
        if (it->second.timer) RunLoop::main().cancel(it->second.timer);
        it->second.timer = 0;
        RunLoop::main().post([s] { finishAnimation(s, false); });
    }
}

// Records what the block changed since its "before" snapshot and schedules its end.
void finishBlock(Block done) {
    auto& st2 = state();

    std::vector<std::pair<std::weak_ptr<View>, Key>> keys;
    // Must use the same transition view as the first snapshot, or a subtree outside the windows
    // would have nothing to be compared with.
    Snapshot after = snapshot(done.transitionView);
    for (const auto& entry : after) {
        const auto& ptr = entry.first;
        const auto& a = entry.second;
        auto it = done.before.find(ptr);
        // A view that joined the tree during the block has no earlier values, so it is not counted
        // as changed. One that left is missing from `after` and is passed over as well.
        if (it == done.before.end()) continue;
        const Props& p = it->second;
        auto add = [&](int prop) { keys.push_back({a.view, {ptr, prop}}); };
        if (!(p.position == a.position)) add(Position);
        if (!(p.bounds == a.bounds)) add(Bounds);
        if (!(p.transform == a.transform)) add(TransformProp);
        if (p.opacity != a.opacity) add(Opacity);
        if (!(p.background == a.background)) add(Background);
        if (p.hidden != a.hidden) add(Hidden);
    }
    if (done.transitionView) keys.push_back({done.transitionView, {done.transitionView.get(), Contents}});

    // Switched-off animations behave like a time scale of 0: delay and duration vanish, but the
    // callbacks still come through the run loop. The scale is read once here, so later changes do
    // not move timers already set.
    double scale = st2.enabled ? st2.timeScale : 0;
    double duration = std::max(0.0, done.duration);
    // A count of 0 or less means one cycle, and reversing doubles the cycles. Delay 0.5, duration
    // 0.2, count 3 with reversing at scale 1 gives 0.5 + 0.2 * 6 = 1.7 seconds.
    double cycles = done.repeatCount > 0 ? done.repeatCount : 1;
    if (done.autoreverses || (done.options & ViewAnimationOptionAutoreverse)) cycles *= 2;
    // A forever animation gets no end timer. It ends when newer animations have taken all its
    // keys.
    bool forever = (done.options & ViewAnimationOptionRepeat) != 0;
    double startAt = std::max(0.0, done.delay) * scale;
    double total = startAt + duration * cycles * scale;

    // The record holds the duration and delay as requested, before scaling and clamping.
    ViewAnimationRecord record{done.serial, done.animationID, done.duration,
                               done.delay,  done.options,     done.transition};
    st2.recent.push_back(record);
    // The history is kept to 64 entries; the 65th pushes out the oldest.
    if (st2.recent.size() > 64) st2.recent.erase(st2.recent.begin());

    // Has to come before `keys` is moved into `r` below.
    interruptEarlier(done.serial, keys);

    Running r;
    r.keys = std::move(keys);
    r.interactive = (done.options & ViewAnimationOptionAllowUserInteraction) != 0;
    if (!r.interactive) GestureRecognizer::installDispatcher();
    bool hasDelegate = done.hasDelegate;
    std::weak_ptr<void> delegate = done.delegate;
    // Tested when a callback is due, not at commit, so a delegate that dies during the animation
    // is no longer called. With no delegate set, the callbacks run regardless.
    auto delegateAlive = [hasDelegate, delegate] { return !hasDelegate || !delegate.expired(); };
    if (done.willStart) {
        auto willStart = done.willStart;
        std::string id = done.animationID;
        void* ctx = done.context;
        auto call = [willStart, id, ctx, delegateAlive] {
            if (delegateAlive()) willStart(id, ctx);
        };
        if (startAt > 0)
            RunLoop::main().postAfter(startAt, call);
        else
            RunLoop::main().post(call);
    }
    auto completion = std::move(done.completion);
    auto didStop = std::move(done.didStop);
    std::string id = done.animationID;
    void* ctx = done.context;
    // The completion does not depend on the delegate; only didStop does. The completion runs
    // first.
    r.finish = [completion, didStop, id, ctx, delegateAlive](bool finished) {
        if (completion) completion(finished);
        if (didStop && delegateAlive()) didStop(id, finished, ctx);
    };
    std::uint64_t serial = done.serial;
    if (!forever) {
        auto fire = [serial] { finishAnimation(serial, true); };
        r.timer = total > 0 ? RunLoop::main().postAfter(total, fire) : 0;
        // Even an animation of no length ends through the run loop, so a caller can rely on its
        // completion not running before the animate call returns.
        if (total <= 0) RunLoop::main().post(fire);
    }
    st2.running[serial] = std::move(r);
}

// Serial and first snapshot are taken before the changes run. Blocks may nest: the inner one
// finishes first with a higher serial, and the outer one's comparison also picks up the inner
// changes.
void runBlock(Block b, const ViewAnimation::Animations& animations) {
    auto& st = state();
    b.serial = st.nextSerial++;
    b.before = snapshot(b.transitionView);
    st.stack.push_back(std::move(b));
    if (animations) animations();
    // The block is fetched again from the back, since nested blocks may have made the vector
    // reallocate. It is popped before finishBlock, so isInsideAnimationBlock counts it only while
    // its changes run.
    Block done = std::move(state().stack.back());
    state().stack.pop_back();
    finishBlock(std::move(done));
}

// begin/commit blocks are kept apart from running block animations: a stack of pending settings.
struct PendingBlocks {
    std::vector<Block> blocks;
};
PendingBlocks& pending() { return *Singletons::get<PendingBlocks>(); }

// Null when no begin block is open, which makes the setters below do nothing then. The pointer
// holds only until the next begin or commit changes the vector.
Block* currentPending() {
    auto& p = pending();
    return p.blocks.empty() ? nullptr : &p.blocks.back();
}

}  // namespace

void ViewAnimation::animateWithDuration(double duration, double delay, unsigned options,
                                        const Animations& animations, Completion completion) {
    Block b;
    b.duration = duration;
    b.delay = delay;
    b.options = options;
    b.completion = std::move(completion);
    runBlock(std::move(b), animations);
}

void ViewAnimation::animateWithDuration(double duration, const Animations& animations,
                                        Completion completion) {
    // Options 0 leave user interaction off, so isAnimatingWithoutInteraction reports the changed
    // views until this ends.
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void ViewAnimation::transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                                       const Animations& animations, Completion completion) {
    Block b;
    b.duration = duration;
    b.options = options;
    // Keeps the three transition bits, 20 to 22. CurlUp combined with AllowUserInteraction is (3
    // << 20) | 2 and leaves 3 << 20.
    b.transition = options & (7u << 20);
    b.transitionView = view;
    b.completion = std::move(completion);
    runBlock(std::move(b), animations);
}

void ViewAnimation::transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                                       double duration, unsigned options, Completion completion) {
    auto container = from ? from->superview() : nullptr;
    Block b;
    b.duration = duration;
    b.options = options;
    b.transition = options & (7u << 20);
    // The swap is recorded on the superview, which stays in place, or on `from` itself when it has
    // none.
    b.transitionView = container ? container : from;
    b.completion = std::move(completion);
    // Capturing by reference works because runBlock calls the closure before it returns.
    runBlock(std::move(b), [&] {
        if (!from || !to) return;
        if (options & ViewAnimationOptionShowHideTransitionViews) {
            from->setHidden(true);
            to->setHidden(false);
            return;
        }
        if (!container) return;
        const auto& subs = container->subviews();
        // The index is taken before the insertion, as `subs` refers to the live list. With [A,
        // from, B] the index is 1: a `to` from outside gives [A, to, from, B], then [A, to, B].
        size_t index = std::find(subs.begin(), subs.end(), from) - subs.begin();
        container->insertSubview(to, index);
        from->removeFromSuperview();
    });
}

void ViewAnimation::beginAnimations(const std::string& animationID, void* context) {
    Block b;
    b.animationID = animationID;
    b.context = context;
    // Taking the serial at begin makes this animation older than anything started inside it. The
    // snapshot covers only the windows, since a transition view is not known yet.
    b.serial = state().nextSerial++;
    b.before = snapshot(nullptr);
    pending().blocks.push_back(std::move(b));
}

// Closes the innermost open block; without one it does nothing.
void ViewAnimation::commitAnimations() {
    auto& p = pending();
    if (p.blocks.empty()) return;
    Block b = std::move(p.blocks.back());
    p.blocks.pop_back();
    finishBlock(std::move(b));
}

void ViewAnimation::setAnimationDuration(double duration) {
    if (auto* b = currentPending()) b->duration = duration;
}
void ViewAnimation::setAnimationDelay(double delay) {
    if (auto* b = currentPending()) b->delay = delay;
}
// Replaces just the two curve bits, 16 and 17, and leaves the other options. Linear, for example,
// stores 3 << 16.
void ViewAnimation::setAnimationCurve(ViewAnimationCurve curve) {
    if (auto* b = currentPending())
        b->options = (b->options & ~(3u << 16)) | (static_cast<unsigned>(curve) << 16);
}
void ViewAnimation::setAnimationRepeatCount(double count) {
    if (auto* b = currentPending()) b->repeatCount = count;
}
void ViewAnimation::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (auto* b = currentPending()) b->autoreverses = autoreverses;
}
void ViewAnimation::setAnimationBeginsFromCurrentState(bool fromCurrent) {
    if (auto* b = currentPending()) {
        if (fromCurrent)
            b->options |= ViewAnimationOptionBeginFromCurrentState;
        else
            b->options &= ~ViewAnimationOptionBeginFromCurrentState;
    }
}
void ViewAnimation::setAnimationDelegate(std::weak_ptr<void> delegate) {
    if (auto* b = currentPending()) {
        b->hasDelegate = true;
        b->delegate = std::move(delegate);
    }
}
void ViewAnimation::setAnimationWillStartSelector(WillStart selector) {
    if (auto* b = currentPending()) b->willStart = std::move(selector);
}
void ViewAnimation::setAnimationDidStopSelector(DidStop selector) {
    if (auto* b = currentPending()) b->didStop = std::move(selector);
}
void ViewAnimation::setAnimationTransition(ViewAnimationTransition transition,
                                           const std::shared_ptr<View>& view, bool cache) {
    (void)cache;
    if (auto* b = currentPending()) {
        // Indexed by the enum's value, so the order must follow ViewAnimationTransition: CurlDown
        // is 4 and picks the fifth entry.
        static const unsigned bits[] = {
            0, ViewAnimationOptionTransitionFlipFromLeft, ViewAnimationOptionTransitionFlipFromRight,
            ViewAnimationOptionTransitionCurlUp, ViewAnimationOptionTransitionCurlDown};
        b->transition = bits[static_cast<int>(transition)];
        b->transitionView = view;
    }
}

void ViewAnimation::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }
bool ViewAnimation::areAnimationsEnabled() { return state().enabled; }

// Puts the former value back instead of true, so nested calls stay switched off until the
// outermost returns. The switch is read when a block finishes, so a begin block opened in here but
// committed later is animated normally.
void ViewAnimation::performWithoutAnimation(const Animations& animations) {
    bool was = state().enabled;
    state().enabled = false;
    if (animations) animations();
    state().enabled = was;
}

// Negative scales become 0.
void ViewAnimation::setTimeScale(double scale) { state().timeScale = std::max(0.0, scale); }
double ViewAnimation::timeScale() { return state().timeScale; }

bool ViewAnimation::isInsideAnimationBlock() { return !state().stack.empty() || !pending().blocks.empty(); }
size_t ViewAnimation::runningAnimationCount() { return state().running.size(); }

bool ViewAnimation::isAnimatingWithoutInteraction(const View* view) {
    for (const auto& [s, r] : state().running) {
        if (r.interactive) continue;
        // Matches the view itself, not its ancestors. The expiry test keeps a new view at a dead
        // view's address from being taken for the old one.
        for (const auto& k : r.keys)
            if (k.second.first == view && !k.first.expired()) return true;
    }
    return false;
}

// Refers to the live history, so its contents change with the next animation.
const std::vector<ViewAnimationRecord>& ViewAnimation::recentAnimations() { return state().recent; }

}  // namespace platform
