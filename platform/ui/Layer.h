#pragma once
// A layer: geometry (bounds, position, anchor point, 3-D transform), appearance (background, corner radius
// with masking, border, shadow with an optional path, opacity, contents image with gravity) and sublayers.
// Every view has one; standalone layers (gradients, decorations) are added as sublayers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Path.h"

namespace platform {

class GraphicsContext;
class Image;
class LayerAnimation;
class LayerAnimations;
class View;

enum class ContentsGravity {
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Resize,
    ResizeAspect,
    ResizeAspectFill
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& r);
    Point position() const { return position_; }
    void setPosition(Point p);
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point p);
    // The bounding box of the transformed bounds in the superlayer.
    Rect frame() const;
    void setFrame(const Rect& r);
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& t);
    AffineTransform affineTransform() const { return transform_.affine(); }
    void setAffineTransform(const AffineTransform& t) { setTransform(Transform3D::fromAffine(t)); }
    // Applied to the sublayers (the perspective of flips).
    const Transform3D& sublayerTransform() const { return sublayerTransform_; }
    void setSublayerTransform(const Transform3D& t) { sublayerTransform_ = t; noteDamage(); }
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; noteDamage(); }

    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; noteDamage(); }
    double opacity() const { return opacity_; }
    void setOpacity(double o) { opacity_ = o; noteDamage(); }
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c) { background_ = std::move(c); noteDamage(); }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; noteDamage(); }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; noteDamage(); }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c) { borderColor_ = c; noteDamage(); }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c) { shadowColor_ = c; }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o) { shadowOpacity_ = o; noteDamage(); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r) { shadowRadius_ = r; }
    const std::optional<Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<Path> p) { shadowPath_ = std::move(p); }
    bool isDoubleSided() const { return doubleSided_; }
    void setDoubleSided(bool d) { doubleSided_ = d; }

    const std::shared_ptr<Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<Image> image) { contents_ = std::move(image); noteDamage(); }
    ContentsGravity contentsGravity() const { return gravity_; }
    void setContentsGravity(ContentsGravity g) { gravity_ = g; }
    // The part of the contents shown, in unit coordinates.
    Rect contentsRect() const { return contentsRect_; }
    void setContentsRect(const Rect& r) { contentsRect_ = r; noteDamage(); }
    // The stretchable middle of the contents, in unit coordinates.
    Rect contentsCenter() const { return contentsCenter_; }
    void setContentsCenter(const Rect& r) { contentsCenter_ = r; }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) { contentsScale_ = s; }
    // A layer whose alpha masks this one.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> m) { mask_ = std::move(m); noteDamage(); }
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }

    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();

    // The view this layer belongs to (null for standalone layers).
    View* delegateView() const { return view_; }
    void setDelegateView(View* v) { view_ = v; }

    // Called after every change to what a layer tree shows (geometry, appearance, contents, sublayers,
    // animations, a request to redraw), so a screen on a real display redraws only when something changed.
    // None by default: headless runs draw only when asked.
    static void setDamageObserver(void (*observer)()) { damageObserver_ = observer; }
    static void noteDamage() {
        if (damageObserver_) damageObserver_();
    }

    // ---- animations (LayerAnimation.h; defined there) ----
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    LayerAnimations& animations();

    void setNeedsDisplay() { needsDisplay_ = true; noteDamage(); }
    bool needsDisplay() const { return needsDisplay_; }
    // Draws this layer's own content (the view's drawRect for view layers); subclasses draw gradients.
    virtual void drawInContext(GraphicsContext& ctx);

    // The layer and its sublayers in the layer's own coordinate space (bounds), with its appearance but
    // without its position and transform.
    void renderInContext(GraphicsContext& ctx);
    // The transform from this layer's bounds space to its superlayer's bounds space.
    AffineTransform transformToSuperlayer() const;
    Point convertPointToSuperlayer(Point p) const { return transformToSuperlayer().apply(p); }
    Point convertPointFromSuperlayer(Point p) const { return transformToSuperlayer().inverted().apply(p); }
    bool containsPoint(Point p) const { return bounds_.containsPoint(p); }

protected:
    // Renders this layer in its superlayer's space (position, transform and opacity applied).
    void renderAsSublayer(GraphicsContext& ctx);
    void renderContents(GraphicsContext& ctx);
    void geometryChanged(Size oldSize);

private:
    friend class View;
    void renderBody(GraphicsContext& ctx);
    // renderBody at this layer's opacity.
    void renderBodyWithOpacity(GraphicsContext& ctx);

    Rect bounds_;
    Point position_;
    Point anchor_{0.5, 0.5};
    Transform3D transform_;
    Transform3D sublayerTransform_;
    double zPosition_ = 0;
    bool hidden_ = false;
    double opacity_ = 1;
    std::optional<Color> background_;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    double borderWidth_ = 0;
    Color borderColor_{0, 0, 0, 1};
    Color shadowColor_{0, 0, 0, 1};
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    std::optional<Path> shadowPath_;
    bool doubleSided_ = true;
    std::shared_ptr<Image> contents_;
    ContentsGravity gravity_ = ContentsGravity::Resize;
    Rect contentsRect_{0, 0, 1, 1};
    Rect contentsCenter_{0, 0, 1, 1};
    double contentsScale_ = 1;
    std::shared_ptr<Layer> mask_;
    std::string name_;
    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    View* view_ = nullptr;
    bool needsDisplay_ = false;
    std::shared_ptr<LayerAnimations> animations_;
    inline static void (*damageObserver_)() = nullptr;
};

// A layer that fills its bounds with a linear gradient.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }
    std::vector<Color> colors;
    std::vector<double> locations;  // empty: evenly spread
    Point startPoint{0.5, 0};       // unit coordinates of the bounds
    Point endPoint{0.5, 1};
    void drawInContext(GraphicsContext& ctx) override;
};

}  // namespace platform
