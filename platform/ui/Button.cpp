/*
 * Shows a title and an image that depend on the control's state, over a background painted in
 * drawRect. Titles, colours and images sit in maps keyed by state; lookup picks the entry for a
 * state and falls back to less specific ones. Changes to these maps or to the state run
 * refreshContent, which copies the chosen values into the label and image view and lays them out
 * at once. Layout treats image and title as one row, placed by two methods that must agree on its
 * total width.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace platform {

namespace {
const Color kSystemTitleColor = Color::rgb255(50, 79, 133);
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    auto b = std::make_shared<Button>();
    // The type must be set before initWithFrame, which chooses the font and title colours from it.
    b->type_ = type;
    b->initWithFrame({});
    return b;
}

void Button::initWithFrame(const Rect& frame) {
    Control::initWithFrame(frame);
    setOpaque(false);
    titleLabel_ = Label::create();
    titleLabel_->setFont(type_ == ButtonType::RoundedRect ? Font::boldSystemFontOfSize(15)
                                                          : Font::systemFontOfSize(18));
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setShadowOffset({0, 0});
    // Both subviews must exist before either is added or refreshed: refreshContent and
    // layoutSubviews check just titleLabel_ for null and then use imageView_ as well.
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type_ == ButtonType::RoundedRect) {
        titleColors_[ControlStateNormal] = kSystemTitleColor;
        titleColors_[ControlStateHighlighted] = Color::whiteColor();
    } else {
        titleColors_[ControlStateNormal] = Color::whiteColor();
    }
    refreshContent();
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    // An exact match on the whole state comes first, then the single states in the order selected,
    // highlighted, disabled, and last normal. Selected plus disabled, with entries for disabled
    // and normal alone, gives the disabled one.
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    // Highlighted and selected together fall back to selected, then to normal.
    if (state & ControlStateSelected) {
        it = m.find(ControlStateSelected);
        if (it != m.end()) return it->second;
    }
    if (state & ControlStateHighlighted) {
        it = m.find(ControlStateHighlighted);
        if (it != m.end()) return it->second;
    }
    if (state & ControlStateDisabled) {
        it = m.find(ControlStateDisabled);
        if (it != m.end()) return it->second;
    }
    it = m.find(ControlStateNormal);
    if (it != m.end()) return it->second;
    return std::nullopt;
}

// No value removes the entry, so the state falls back through lookup. An empty string is stored as
// an entry of its own, stops the fallback and leaves the title hidden.
void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
    if (title)
        titles_[state] = *title;
    else
        titles_.erase(state);
    refreshContent();
}
std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }
void Button::setTitleColor(const std::optional<Color>& c, unsigned state) {
    if (c)
        titleColors_[state] = *c;
    else
        titleColors_.erase(state);
    refreshContent();
}
std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }
void Button::setTitleShadowColor(const std::optional<Color>& c, unsigned state) {
    if (c)
        titleShadowColors_[state] = *c;
    else
        titleShadowColors_.erase(state);
    refreshContent();
}
std::optional<Color> Button::titleShadowColorForState(unsigned state) const {
    return lookup(titleShadowColors_, state);
}
void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refreshContent();
}
std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    // Null images are erased rather than stored, so null here means that no fallback state had an
    // image either.
    return lookup(images_, state).value_or(nullptr);
}
void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    refreshContent();
}
std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

void Button::setContentEdgeInsets(const EdgeInsets& e) {
    contentInsets_ = e;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(const EdgeInsets& e) {
    titleInsets_ = e;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(const EdgeInsets& e) {
    imageInsets_ = e;
    setNeedsLayout();
}

void Button::stateChanged() {
    refreshContent();
    // drawRect chooses its background and glow by state, so new label and image contents alone
    // would not be enough.
    setNeedsDisplay();
}

void Button::refreshContent() {
    if (!titleLabel_) return;
    unsigned s = state();
    titleLabel_->setText(titleForState(s).value_or(""));
    titleLabel_->setTextColor(titleColorForState(s).value_or(Color::whiteColor()));
    titleLabel_->setShadowColor(titleShadowColorForState(s));
    auto image = imageForState(s);
    imageView_->setImage(image);
    // A disabled button without its own disabled image shows the image fainter.
    bool faint = (s & ControlStateDisabled) && adjustsImageDisabled_ && !images_.count(ControlStateDisabled);
    imageView_->setAlpha(faint ? 0.5 : 1.0);
    setNeedsLayout();
    // Run directly, so that frames and hidden flags match the new contents without waiting for the
    // next layout pass.
    layoutSubviews();
}

Size Button::titleSize() const {
    const std::string& t = titleLabel_->text();
    if (t.empty()) return {};
    // The width is that of the whole text, before any limit; the layout methods cut it to the room
    // they have.
    return sizeWithFont(t, titleLabel_->font());
}

Rect Button::contentRectForBounds(const Rect& b) const { return b.insetBy(contentInsets_); }

namespace {
// Places an item of size s in the content rect by the control's alignments.
Rect place(const Rect& c, Size s, double x, ContentVerticalAlignment v) {
    // Centres by default: a height of 18 in content of 44 starts 13 down. An item taller than the
    // content sticks out equally above and below.
    double y = c.y() + (c.height() - s.height) / 2;
    if (v == ContentVerticalAlignment::Top)
        y = c.y();
    else if (v == ContentVerticalAlignment::Bottom)
        y = c.maxY() - s.height;
    else if (v == ContentVerticalAlignment::Fill)
        return {x, c.y(), s.width, c.height()};
    return {x, y, s.width, s.height};
}
}  // namespace

// Each item is laid out in the content rect less its own edge insets, at its natural size as far as that
// room allows: the insets move and bound an item, they never cut it by their own amount.
Rect Button::imageRectForContentRect(const Rect& content) const {
    Rect c = content.insetBy(imageInsets_);
    auto img = currentImage();
    Size is = img ? img->size() : Size{};
    // The image takes its width first and the title gets what is left. In a content width of 100,
    // an image of 20 and a title of 50 total 70, so the image starts at 15 and the title at 35. A
    // title of 120 is cut to 80 and the row starts at 0.
    is.width = std::min(is.width, std::max(0.0, c.width()));
    Size ts = titleSize();
    ts.width = std::min(ts.width, std::max(0.0, c.width() - is.width));
    double total = is.width + ts.width;
    double x = c.x() + (c.width() - total) / 2;
    switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left:
            x = c.x();
            break;
        case ContentHorizontalAlignment::Right:
            x = c.maxX() - total;
            break;
        default:
            break;
    }
    return place(c, is, x, contentVerticalAlignment());
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    // Insets given to the title alone shift it against the image. With the widths 100, 20 and 50,
    // a left inset of 10 moves a centred title from 35 to 40, half the inset, but moves a
    // left-aligned one by the full 10.
    Rect c = content.insetBy(titleInsets_);
    auto img = currentImage();
    Size is = img ? img->size() : Size{};
    Size ts = titleSize();
    ts.width = std::min(ts.width, std::max(0.0, c.width() - is.width));
    // One line's height, whatever the measured height of the text, so the vertical position does
    // not depend on the string.
    ts.height = titleLabel_->font().lineHeight();
    double total = is.width + ts.width;
    double x = c.x() + (c.width() - total) / 2 + is.width;
    switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left:
            x = c.x() + is.width;
            break;
        case ContentHorizontalAlignment::Right:
            x = c.maxX() - ts.width;
            break;
        case ContentHorizontalAlignment::Fill:
            // Fill gives the title all the room beyond the image's width, and the label centres
            // its text within that.
            x = c.x() + is.width;
            ts.width = std::max(0.0, c.width() - is.width);
            break;
        default:
            break;
    }
    return place(c, ts, x, contentVerticalAlignment());
}

void Button::layoutSubviews() {
    if (!titleLabel_) return;
    // Both rects are computed from the label's text and the image, so refreshContent sets these
    // before it calls here.
    Rect c = contentRectForBounds(bounds());
    titleLabel_->setFrame(titleRectForContentRect(c));
    titleLabel_->setHidden(titleLabel_->text().empty());
    imageView_->setFrame(imageRectForContentRect(c));
    imageView_->setHidden(!imageView_->image());
}

void Button::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = backgroundRectForBounds(bounds());
    // A background image replaces the rounded shape and its highlight colour altogether; the glow
    // below can still be drawn over it.
    if (auto bg = currentBackgroundImage()) {
        ctx->drawImage(*bg, b);
    } else if (type_ == ButtonType::RoundedRect) {
        ctx->setFillColor(isHighlighted() ? Color::rgb255(22, 108, 237) : Color::whiteColor());
        ctx->setStrokeColor(Color::rgb255(160, 160, 160));
        ctx->beginPath();
        // A stroke is centred on its path, so the inset of 0.5 keeps a one-unit outline inside the
        // bounds.
        ctx->addRoundedRect(b.insetBy(0.5, 0.5), 9);
        ctx->drawPath(PathDrawingMode::FillStroke);
    }
    if (showsTouch_ && isHighlighted()) {
        // The glow under a touch: a soft white spot in the middle.
        double r = std::min(20.0, std::min(b.width(), b.height()) / 2 + 10);
        ctx->drawRadialGradient({Color::colorWithWhite(1, 0.9), Color::colorWithWhite(1, 0)}, {0, 1},
                                {b.midX(), b.midY()}, 0, {b.midX(), b.midY()}, r);
    }
}

// The proposed size is ignored: the result is the natural size of the current contents. Content
// insets add to it, while title and image insets do not.
Size Button::sizeThatFits(Size) const {
    auto img = currentImage();
    Size is = img ? img->size() : Size{};
    Size ts = titleSize();
    // Done just for a non-empty title, so an image-only button is not stretched to the height of a
    // text line.
    if (!titleLabel_->text().empty()) ts.height = titleLabel_->font().lineHeight();
    Size out{is.width + ts.width + contentInsets_.left + contentInsets_.right,
             std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom};
    // The background image sets a minimum size, so it is not shrunk when the contents are smaller.
    if (auto bg = currentBackgroundImage()) {
        out.width = std::max(out.width, bg->size().width);
        out.height = std::max(out.height, bg->size().height);
    }
    // Rounded up so that a fractional text width is not cut short: an image of 20, a title of 41.3
    // and side insets of 5 make 71.3, returned as 72.
    return {std::ceil(out.width), std::ceil(out.height)};
}

}  // namespace platform
