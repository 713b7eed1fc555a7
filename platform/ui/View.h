#pragma once
// The view: a rectangle in a retained tree, with geometry, appearance (through its layer), autoresizing,
// layout, drawing, hit testing and touch handling through the responder chain.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

namespace platform {

class GestureRecognizer;
class GraphicsContext;
class Image;
class Window;

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12
};

class View : public Responder {
public:
    // Makes a view of class T and runs its initWithFrame.
    template <class T = View>
    static std::shared_ptr<T> make(const Rect& frame = {}) {
        auto v = std::make_shared<T>();
        v->initWithFrame(frame);
        return v;
    }
    static std::shared_ptr<View> create(const Rect& frame = {}) { return make<View>(frame); }

    View();
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    // Two-step set-up: subclasses extend it (calling the base first) to build their subviews.
    virtual void initWithFrame(const Rect& frame);
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    // ---- geometry ----
    Rect frame() const { return layer_->frame(); }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return layer_->bounds(); }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return layer_->position(); }
    void setCenter(Point c) { layer_->setPosition(c); }
    AffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const AffineTransform& t) { layer_->setAffineTransform(t); }

    // ---- appearance ----
    double alpha() const { return layer_->opacity(); }
    void setAlpha(double a) { layer_->setOpacity(a); }
    bool isHidden() const { return layer_->isHidden(); }
    virtual void setHidden(bool h) { layer_->setHidden(h); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    std::optional<Color> backgroundColor() const { return layer_->backgroundColor(); }
    virtual void setBackgroundColor(std::optional<Color> c) { layer_->setBackgroundColor(std::move(c)); }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
    ContentMode contentMode() const { return contentMode_; }
    virtual void setContentMode(ContentMode m);
    Layer& layer() const { return *layer_; }
    std::shared_ptr<Layer> layerPointer() const { return layer_; }

    // ---- identity and interaction ----
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(long tag);
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }

    // ---- hierarchy ----
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const;
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // Hooks around hierarchy changes.
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();

    // ---- autoresizing and layout ----
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // ---- drawing ----
    // Draws the view's own content in bounds coordinates into GraphicsContext::current().
    virtual void drawRect(const Rect& rect);
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    bool needsDisplay() const { return layer_->needsDisplay(); }
    // The view and its subviews as an image of its bounds (laid out first).
    std::shared_ptr<Image> snapshotImage(double scale = 1.0);
    // The snapshot written as PNG; false when the file cannot be written.
    bool writeSnapshotPNG(const std::string& path, double scale = 1.0);
    // Renders into ctx in the view's bounds coordinates.
    void renderInContext(GraphicsContext& ctx);

    // ---- coordinates and hit testing ----
    Point convertPointToView(Point p, const View* view) const;
    Point convertPointFromView(Point p, const View* view) const;
    Rect convertRectToView(const Rect& r, const View* view) const;
    Rect convertRectFromView(const Rect& r, const View* view) const;
    virtual std::shared_ptr<View> hitTest(Point p, Event* event);
    virtual bool pointInside(Point p, Event* event) const;

    // ---- responder chain ----
    Responder* nextResponder() const override;
    // The controller whose view this is: it comes between the view and its superview in the chain.
    void setViewController(std::weak_ptr<Responder> controller) { controller_ = std::move(controller); }
    std::shared_ptr<Responder> viewController() const { return controller_.lock(); }
    // Ends editing in this view's subtree (resigns the first responder when it lies inside).
    bool endEditing(bool force);

    // ---- gesture recognizers (the gesture machinery attaches and drives them) ----
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Set by the gesture machinery: told when a recognizer is attached to a view (or detached: null).
    static std::function<void(GestureRecognizer&, View*)>& gestureRecognizerAttachHook();

    // Called by the layer.
    void boundsSizeChanged(Size oldSize);
    void drawLayerContent(GraphicsContext& ctx);

protected:
    // The layer a view class uses (a plain layer by default).
    virtual std::shared_ptr<Layer> makeLayer();
    // Applies the autoresizing masks of the subviews for a change of this view's size.
    void resizeSubviewsWithOldSize(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize);

private:
    void attachSubview(std::shared_ptr<View> view, size_t index);
    void detachFromSuperview(bool notify);
    void notifyWindowChange(Window* newWindow, bool before);
    // The transform from this view's bounds space to its superview's bounds space.
    AffineTransform toSuperview() const { return layer_->transformToSuperlayer(); }
    AffineTransform toRoot(const View** root) const;

    std::shared_ptr<Layer> layer_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<Responder> controller_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    long tag_ = 0;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    bool opaque_ = true;
    bool needsLayout_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
};

// The layer gravity a content mode shows its contents with.
ContentsGravity gravityForContentMode(ContentMode mode);

}  // namespace platform
