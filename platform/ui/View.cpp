/*
 * Keeps a tree of views and a matching tree of layers in step, and handles layout, drawing,
 * coordinates and hit testing on top of it. The layer holds the geometry, so initWithFrame must
 * run before other calls that reach for it. Adding and reordering go through attachSubview,
 * removal through detachFromSuperview. A changed size resizes the subviews by their masks and
 * marks the view for layout, which layoutIfNeeded later carries out from the top down.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewContentDrawing.h"
#include "platform/ui/Window.h"

namespace platform {

ContentsGravity gravityForContentMode(ContentMode mode) {
    switch (mode) {
        case ContentMode::ScaleToFill:
            return ContentsGravity::Resize;
        case ContentMode::ScaleAspectFit:
            return ContentsGravity::ResizeAspect;
        case ContentMode::ScaleAspectFill:
            return ContentsGravity::ResizeAspectFill;
        case ContentMode::Redraw:
            // Stretching suffices here, because boundsSizeChanged asks for a fresh drawing in this
            // mode.
            return ContentsGravity::Resize;
        case ContentMode::Center:
            return ContentsGravity::Center;
        case ContentMode::Top:
            return ContentsGravity::Top;
        case ContentMode::Bottom:
            return ContentsGravity::Bottom;
        case ContentMode::Left:
            return ContentsGravity::Left;
        case ContentMode::Right:
            return ContentsGravity::Right;
        case ContentMode::TopLeft:
            return ContentsGravity::TopLeft;
        case ContentMode::TopRight:
            return ContentsGravity::TopRight;
        case ContentMode::BottomLeft:
            return ContentsGravity::BottomLeft;
        case ContentMode::BottomRight:
            return ContentsGravity::BottomRight;
    }
    // Reached just for a value outside the enumeration.
    return ContentsGravity::Resize;
}

View::View() = default;

View::~View() {
    // The layer is shared and may outlive the view, so its plain back pointer has to be cleared.
    // layer_ is null if initWithFrame never ran.
    if (layer_) layer_->setDelegateView(nullptr);
    // Recognizers that outlive the view (held elsewhere) must not point at it.
    if (gestureRecognizerAttachHook())
        for (auto& r : recognizers_) gestureRecognizerAttachHook()(*r, nullptr);
}

std::shared_ptr<Layer> View::makeLayer() { return Layer::create(); }

void View::initWithFrame(const Rect& frame) {
    // Made here and not in the constructor, where a subclass's override of a virtual function
    // would not yet be called.
    layer_ = makeLayer();
    layer_->setDelegateView(this);
    layer_->setFrame(frame);
    needsLayout_ = true;
}

void View::setFrame(const Rect& f) { layer_->setFrame(f); }
void View::setBounds(const Rect& b) { layer_->setBounds(b); }

void View::setContentMode(ContentMode m) {
    contentMode_ = m;
    layer_->setContentsGravity(gravityForContentMode(m));
}

// Searches depth first, beginning with this view, so with duplicate tags a parent wins over its
// children and an earlier subtree over a later one.
std::shared_ptr<View> View::viewWithTag(long tag) {
    if (tag_ == tag) return sharedView();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

// Climbs to the root of the tree and returns it if it is a window; a view in a detached tree gets
// null.
std::shared_ptr<Window> View::window() const {
    const View* v = this;
    std::shared_ptr<View> up;
    while ((up = v->superview())) v = up.get();
    if (!dynamic_cast<const Window*>(v)) return nullptr;
    return std::static_pointer_cast<Window>(std::const_pointer_cast<Responder>(v->shared_from_this()));
}

// A view counts as its own descendant, which the first responder checks and the cycle check in
// attachSubview rely on.
bool View::isDescendantOfView(const View* view) const {
    if (!view) return false;
    const View* v = this;
    while (v) {
        if (v == view) return true;
        auto up = v->superview();
        v = up.get();
    }
    return false;
}

void View::notifyWindowChange(Window* newWindow, bool before) {
    if (before)
        willMoveToWindow(newWindow);
    else
        didMoveToWindow();
    // The hooks may add or remove subviews, so the walk runs over a copy. A parent is told before
    // its children.
    auto copy = subviews_;
    for (auto& s : copy) s->notifyWindowChange(newWindow, before);
}

void View::attachSubview(std::shared_ptr<View> view, size_t index) {
    // The last test refuses to put a view inside its own subtree, which would close a loop and
    // make the climbs to the root endless.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    // Puts the view at `index` among the subviews and its layer at the same place among the sublayers.
    auto place = [&] {
        // Clamped at the moment of insertion, since the list may have become shorter after the
        // caller worked out the index.
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
        if (index + 1 < subviews_.size())
            layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_.get());
        else
            layer_->addSublayer(view->layer_);
    };
    if (view->superview().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t old = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing the view moves later places down by one. In A, B, C, placing A above B asks for
        // index 2, which becomes 1 and gives B, A, C. A move within the same parent calls no
        // hooks.
        if (index > old) --index;
        place();
        return;
    }
    // Both windows are read before the tree changes; afterwards the view would report the new one.
    std::shared_ptr<Window> oldWindow = view->window();
    std::shared_ptr<Window> newWindow = window();
    bool windowChanges = oldWindow != newWindow;
    view->willMoveToSuperview(this);
    if (windowChanges) view->notifyWindowChange(newWindow.get(), true);
    if (auto old = view->superview()) {
        old->willRemoveSubview(view.get());
        auto& v = old->subviews_;
        v.erase(std::remove(v.begin(), v.end(), view), v.end());
        view->layer_->removeFromSuperlayer();
    }
    place();
    view->superview_ = sharedView();
    if (windowChanges && oldWindow) {
        // A first responder that leaves its window resigns.
        if (auto fr = oldWindow->firstResponder()) {
            // The subtree below the view is unchanged by the move, so this still finds a responder
            // inside it.
            if (auto* frView = dynamic_cast<View*>(fr.get());
                frView && frView->isDescendantOfView(view.get()))
                fr->resignFirstResponder();
        }
    }
    view->didMoveToSuperview();
    if (windowChanges) view->notifyWindowChange(newWindow.get(), false);
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::addSubview(std::shared_ptr<View> view) { attachSubview(std::move(view), subviews_.size()); }
void View::insertSubview(std::shared_ptr<View> view, size_t index) { attachSubview(std::move(view), index); }

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    // An unknown sibling puts the view in front of the others; in insertSubviewBelow it goes
    // behind them.
    size_t i = it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1;
    attachSubview(std::move(view), i);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    size_t i = it == subviews_.end() ? 0 : static_cast<size_t>(it - subviews_.begin());
    attachSubview(std::move(view), i);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    // The index counts the view itself; attachSubview lowers it by one after taking the view out,
    // which leaves it last.
    attachSubview(*it, subviews_.size());
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    attachSubview(*it, 0);
}

void View::exchangeSubviews(size_t a, size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size() || a == b) return;
    // The two moves need a to be the smaller index. Swapping 1 and 3 in A, B, C, D first gives A,
    // D, B, C; B then goes to index 4, corrected to 3, which gives A, D, C, B.
    if (a > b) std::swap(a, b);
    auto va = subviews_[a], vb = subviews_[b];
    attachSubview(vb, a);
    attachSubview(va, b + 1);
}

void View::removeFromSuperview() { detachFromSuperview(true); }

void View::detachFromSuperview(bool notify) {
    auto sup = superview();
    if (!sup) return;
    // The parent's list may hold the last reference, so this one keeps the view alive until the
    // method is done.
    auto self = sharedView();
    std::shared_ptr<Window> oldWindow = window();
    if (oldWindow) {
        // Resigns while the view is still in the window. This happens even when notify is false,
        // which silences just the move hooks.
        if (auto fr = oldWindow->firstResponder()) {
            if (auto* frView = dynamic_cast<View*>(fr.get()); frView && frView->isDescendantOfView(this))
                fr->resignFirstResponder();
        }
    }
    if (notify) {
        sup->willRemoveSubview(this);
        willMoveToSuperview(nullptr);
        if (oldWindow) notifyWindowChange(nullptr, true);
    }
    auto& v = sup->subviews_;
    v.erase(std::remove(v.begin(), v.end(), self), v.end());
    layer_->removeFromSuperlayer();
    superview_.reset();
    if (notify) {
        didMoveToSuperview();
        if (oldWindow) notifyWindowChange(nullptr, false);
    }
    sup->setNeedsLayout();
}

void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}
void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}

// ---- autoresizing and layout ----

namespace {
// Distributes the change of the superview's length over the flexible parts of one axis, in proportion to
// their current lengths (evenly when they are all zero).
void autoresizeAxis(double& origin, double& length, double oldSuper, double newSuper, bool flexMin,
                    bool flexLen, bool flexMax) {
    double delta = newSuper - oldSuper;
    if (delta == 0 || !(flexMin || flexLen || flexMax)) return;
    // The far margin is what the origin and length leave of the old size.
    double minMargin = origin, maxMargin = oldSuper - origin - length;
    double sum = (flexMin ? minMargin : 0) + (flexLen ? length : 0) + (flexMax ? maxMargin : 0);
    double dMin = 0, dLen = 0;
    if (sum == 0) {
        int n = (flexMin ? 1 : 0) + (flexLen ? 1 : 0) + (flexMax ? 1 : 0);
        dMin = flexMin ? delta / n : 0;
        dLen = flexLen ? delta / n : 0;
    } else {
        // With origin 20, length 60 and far margin 20, growth from 100 to 140 with a flexible near
        // margin and length is split 20 to 60: origin 30, length 90, far margin still 20.
        dMin = flexMin ? delta * minMargin / sum : 0;
        dLen = flexLen ? delta * length / sum : 0;
    }
    origin += dMin;
    // A shrinking superview can ask for less than nothing, so the length stops at zero.
    length = std::max(0.0, length + dLen);
}
}  // namespace

void View::resizeWithOldSuperviewSize(Size oldSize) {
    auto sup = superview();
    if (!sup || autoresizingMask_ == AutoresizingNone) return;
    Size newSize = sup->bounds().size;
    Rect f = frame();
    double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    unsigned m = autoresizingMask_;
    autoresizeAxis(x, w, oldSize.width, newSize.width, m & FlexibleLeftMargin, m & FlexibleWidth,
                   m & FlexibleRightMargin);
    autoresizeAxis(y, h, oldSize.height, newSize.height, m & FlexibleTopMargin, m & FlexibleHeight,
                   m & FlexibleBottomMargin);
    if (transform().isIdentity()) {
        setFrame(Rect(x, y, w, h));
    } else {
        Rect b = bounds();
        // Under a transform the frame is just the enclosing box, so the change is carried over
        // instead: the centre moves as far as the box's middle, and the bounds grow by the box's
        // growth.
        setCenter({center().x + (x + w / 2) - f.midX(), center().y + (y + h / 2) - f.midY()});
        setBounds(Rect(b.origin, Size{b.width() + (w - f.width()), b.height() + (h - f.height())}));
    }
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    auto copy = subviews_;
    for (auto& s : copy) s->resizeWithOldSuperviewSize(oldSize);
}

void View::boundsSizeChanged(Size oldSize) {
    if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
    setNeedsLayout();
    if (contentMode_ == ContentMode::Redraw) setNeedsDisplay();
}

void View::setNeedsLayout() {
    // The flag is set even without a window to schedule a pass. attachSubview marks the view again
    // once it has a parent, so a pass is requested then.
    needsLayout_ = true;
    if (auto w = window()) w->scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so a request made during layoutSubviews survives for a later
        // pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Children are visited even when this view was up to date, since one deeper down may be
    // marked. They come after the parent, which may just have resized them.
    auto copy = subviews_;
    for (auto& s : copy) s->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return bounds().size; }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds().size);
    Rect f = frame();
    // Keeps the frame's origin. With the default sizeThatFits the size asked for is the present
    // bounds size.
    setFrame(Rect(f.origin, s));
}

// ---- drawing ----

void View::drawRect(const Rect&) {}

void View::setNeedsDisplay() { layer_->setNeedsDisplay(); }
void View::setNeedsDisplayInRect(const Rect&) { layer_->setNeedsDisplay(); }

void View::drawLayerContent(GraphicsContext& ctx) {
    // drawRect gets no context as an argument and finds it through GraphicsContext::current(), so
    // push and pop must stay paired around it. Saving the state keeps its colours and clips from
    // leaking into later drawing.
    GraphicsContext::push(&ctx);
    ctx.saveGState();
    beginViewContent(ctx);
    drawRect(bounds());
    endViewContent(ctx);
    ctx.restoreGState();
    GraphicsContext::pop();
}

void View::renderInContext(GraphicsContext& ctx) { layer_->renderInContext(ctx); }

std::shared_ptr<Image> View::snapshotImage(double scale) {
    // Pending layout is done first, or the picture would show old positions.
    layoutIfNeeded();
    Rect b = bounds();
    auto ctx = GraphicsContext::bitmap(b.size, scale);
    // Moves the bounds' origin to the corner of the bitmap, so a view with bounds starting at (0,
    // 50) is not shifted by 50.
    ctx->translate(-b.x(), -b.y());
    renderInContext(*ctx);
    return ctx->takeImage();
}

bool View::writeSnapshotPNG(const std::string& path, double scale) {
    auto image = snapshotImage(scale);
    if (!image) return false;
    Data png = image->pngData();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    // The stream's state tells whether the write call failed; an earlier return of false means no
    // image or a file that could not be opened.
    return static_cast<bool>(out);
}

// ---- coordinates and hit testing ----

AffineTransform View::toRoot(const View** root) const {
    AffineTransform t;
    const View* v = this;
    std::shared_ptr<View> up;
    while ((up = v->superview())) {
        // Adds one step per level, innermost first. The root's own placement is left out, so the
        // result is in the root's coordinates.
        t = t.concat(v->toSuperview());
        v = up.get();
    }
    if (root) *root = v;
    return t;
}

Point View::convertPointToView(Point p, const View* view) const {
    AffineTransform mine = toRoot(nullptr);
    Point r = mine.apply(p);
    if (!view) return r;
    // Goes up to the root and down again through the inverse. Both views need the same root for
    // the result to be meaningful; a null view leaves the point in root coordinates.
    return view->toRoot(nullptr).inverted().apply(r);
}

Point View::convertPointFromView(Point p, const View* view) const {
    Point r = view ? view->toRoot(nullptr).apply(p) : p;
    return toRoot(nullptr).inverted().apply(r);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
    AffineTransform t = toRoot(nullptr);
    if (view) t = t.concat(view->toRoot(nullptr).inverted());
    return r.applying(t);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
    AffineTransform t = view ? view->toRoot(nullptr) : AffineTransform();
    t = t.concat(toRoot(nullptr).inverted());
    return r.applying(t);
}

bool View::pointInside(Point p, Event*) const { return bounds().containsPoint(p); }

std::shared_ptr<View> View::hitTest(Point p, Event* event) {
    if (isHidden() || !userInteraction_ || alpha() < 0.01) return nullptr;
    // A point outside this view ends the search, so subviews reaching past its bounds get no hits
    // there unless pointInside is overridden.
    if (!pointInside(p, event)) return nullptr;
    auto copy = subviews_;
    // Later subviews lie in front, so the walk runs backwards and the frontmost hit wins. If no
    // subview takes the point, this view does.
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        View* s = it->get();
        Point q = s->toSuperview().inverted().apply(p);
        if (auto hit = s->hitTest(q, event)) return hit;
    }
    return sharedView();
}

Responder* View::nextResponder() const {
    // The controller comes before the superview in the chain. The plain pointer returned owns
    // nothing and is valid just as long as others hold the object.
    if (auto c = controller_.lock()) return c.get();
    if (auto s = superview()) return s.get();
    return nullptr;
}

bool View::endEditing(bool force) {
    auto w = window();
    if (!w) return true;
    auto fr = w->firstResponder();
    auto* v = dynamic_cast<View*>(fr.get());
    // True also means there was nothing to end, as when the first responder lies outside this
    // view.
    if (!v || !v->isDescendantOfView(this)) return true;
    bool resigned = fr->resignFirstResponder();
    if (!resigned && force) {
        // After a refusal, force clears the window's first responder directly, and the result
        // becomes true.
        w->setFirstResponder(nullptr);
        resigned = true;
    }
    return resigned;
}

// Returns a reference so that the hook can be installed from outside. It starts empty, so callers
// test it first; a null view passed to it means the recognizer is detached.
std::function<void(GestureRecognizer&, View*)>& View::gestureRecognizerAttachHook() {
    static std::function<void(GestureRecognizer&, View*)> hook;
    return hook;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> r) {
    if (!r) return;
    for (auto& e : recognizers_)
        if (e == r) return;
    recognizers_.push_back(r);
    if (gestureRecognizerAttachHook()) gestureRecognizerAttachHook()(*r, this);
}

void View::removeGestureRecognizer(const GestureRecognizer* r) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& e) { return e.get() == r; });
    if (it == recognizers_.end()) return;
    // The list may hold the last reference, and the hook still needs the recognizer after the
    // erase.
    auto keep = *it;
    recognizers_.erase(it);
    if (gestureRecognizerAttachHook()) gestureRecognizerAttachHook()(*keep, nullptr);
}

}  // namespace platform
