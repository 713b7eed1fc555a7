/*
 * Declares a control that keeps its titles, colours and images in maps keyed by state bits and
 * resolves them when they are read. The current... getters pass state() to the matching
 * ...ForState method, so their answers follow the highlighted, disabled and selected flags held in
 * Control. Control reports a change of those flags through stateChanged(). Geometry runs in steps:
 * the bounds give the background and content rects, and the content rect gives the title and image
 * rects. These steps are virtual, so a subclass can move one part and keep the rest.
 */
#pragma once
// A button: custom or system (rounded-rect) type; per-state title, title colour and shadow colour, image and
// background image; content, title and image insets; a title label and an image view laid out side by side.
#include <map>
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace platform {

// Forward declarations are enough because the header holds these types only through shared_ptr;
// code that uses their members must include their own headers.
class Image;
class ImageView;
class Label;

enum class ButtonType {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5
};

class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    static std::shared_ptr<Button> create(const Rect& frame = {}) { return make<Button>(frame); }
    void initWithFrame(const Rect& frame) override;
    ButtonType buttonType() const { return type_; }

    // Per-state values fall back to the normal state's.
    void setTitle(const std::optional<std::string>& title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(const std::optional<Color>& color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setTitleShadowColor(const std::optional<Color>& color, unsigned state);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    // state() can combine bits, so a button both highlighted and selected asks for 1 | 4 = 5, not
    // for either state alone.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Returns a reference to the button's own pointer; copy it to keep the label beyond the
    // button's life.
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& e);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& e);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& e);
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    // Just stores the flag; no layout or redraw is requested here.
    void setShowsTouchWhenHighlighted(bool s) { showsTouch_ = s; }
    bool adjustsImageWhenHighlighted() const { return adjustsImageHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsImageHighlighted_ = a; }
    bool adjustsImageWhenDisabled() const { return adjustsImageDisabled_; }
    void setAdjustsImageWhenDisabled(bool a) { adjustsImageDisabled_ = a; }

    // By default the background fills the whole bounds, untouched by the content insets.
    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;

    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

protected:
    // Runs after Control has stored the new flag, so state() already gives the new value. Setting
    // a flag to the value it has doesn't lead here.
    void stateChanged() override;

private:
    // Takes the map as a parameter, so one lookup rule can serve maps of different value types.
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refreshContent();
    Size titleSize() const;

    ButtonType type_ = ButtonType::Custom;
    // The key is the full state mask, with 0 for normal; an entry for 5 is separate from those for
    // 1 and 4.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> titleShadowColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool showsTouch_ = false;
    bool adjustsImageHighlighted_ = true;
    bool adjustsImageDisabled_ = true;
};

}  // namespace platform
