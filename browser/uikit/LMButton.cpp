/*
 * Makes buttons whose pictures and title colours follow a schema number. buttonWithSchema checks
 * the number and applySchema uses it to pick a row of kLooks and a set of colours. The number
 * stays in _type, which later steers drawing, layout and sizing: the underline schema draws its
 * own title, and the back schema shifts its label and takes more width.
 */
#include "browser/uikit/LMButton.h"

#include <cmath>

#include "browser/shell/categories/ColorHex.h"
#include "browser/uikit/LMUIKIT.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

namespace {

struct SchemaLook {
    const char* normal;
    const char* highlighted;
    const char* disabled;  // null: the normal picture
    // Handed to stretchableImage: the strips at the left and top edges that keep their size when
    // the picture is stretched.
    int leftCap, topCap;
};

// Indexed directly by the schema number, so the order of rows must match the LMBUTTON_SCHEMA
// constants, and a new row needs the range test in buttonWithSchema widened. The row of nulls
// gives a button without pictures.
const SchemaLook kLooks[] = {
    {"button_white_normal.png", "button_white_highlight.png", nullptr, 8, 20},
    {"button_blue_normal.png", "button_blue_highlight.png", nullptr, 8, 20},
    {"button_back.png", "button_back_pressed.png", nullptr, 20, 0},
    {nullptr, nullptr, nullptr, 0, 0},
    {"but_n.png", "but_p.png", "but_d.png", 8, 0},
    {"button_lightBlue_normal.png", "button_lightBlue_highlight.png", "button_lightBlue_disable.png", 8, 0},
};

// Gives null when there is no name, no path or no image, so a missing picture leaves that state
// without a background.
std::shared_ptr<Image> kitImage(const char* name, int leftCap, int topCap) {
    if (!name) return nullptr;
    auto path = LMUIKIT::resourcePathOf(name, 1);
    auto image = path ? Image::imageNamed(*path) : nullptr;
    return image ? image->stretchableImage(leftCap, topCap) : nullptr;
}

// Text that cannot be read as a colour gives black.
Color hex(const char* text) { return ColorHex::colorForHex(text).value_or(Color::blackColor()); }

}  // namespace

std::shared_ptr<LMButton> LMButton::buttonWithSchema(int schema) {
    LMUIKIT_CHECK(schema >= 0 && schema <= 5);
    auto button = make<LMButton>();
    // The range is tested again because the number indexes kLooks; outside 0 to 5 the button is
    // returned without a schema.
    if (schema >= 0 && schema <= 5) button->applySchema(schema);
    return button;
}

void LMButton::applySchema(int schema) {
    _type = schema;
    const SchemaLook& look = kLooks[schema];
    auto normal = kitImage(look.normal, look.leftCap, look.topCap);
    setBackgroundImage(normal, ControlStateNormal);
    setBackgroundImage(kitImage(look.highlighted, look.leftCap, look.topCap), ControlStateHighlighted);
    // A row without a disabled picture reuses the normal one already loaded.
    setBackgroundImage(look.disabled ? kitImage(look.disabled, look.leftCap, look.topCap) : normal,
                       ControlStateDisabled);
    switch (schema) {
        case LMBUTTON_SCHEMA_WHITE:
        case LMBUTTON_SCHEMA_BACK:
            setTitleColor(Color::grayColor(), ControlStateNormal);
            setTitleColor(Color::grayColor(), ControlStateDisabled);
            break;
        case LMBUTTON_SCHEMA_BLUE:
            setTitleColor(Color::whiteColor(), ControlStateNormal);
            setTitleColor(Color::grayColor(), ControlStateDisabled);
            break;
        case LMBUTTON_SCHEMA_UNDERLINE:
            setTitleColor(Color::blueColor(), ControlStateNormal);
            setTitleColor(Color::grayColor(), ControlStateDisabled);
            // drawRect paints this schema's title itself, so a label left in place would show it a
            // second time. The label still supplies the font and the text test.
            titleLabel()->removeFromSuperview();
            break;
        case LMBUTTON_SCHEMA_BAR:
            setTitleColor(hex("#767367"), ControlStateNormal);
            setTitleColor(hex("#c9c9c9"), ControlStateDisabled);
            break;
        case LMBUTTON_SCHEMA_LIGHTBLUE:
            setTitleColor(hex("#FFFFFF"), ControlStateNormal);
            setTitleColor(hex("#3A3A3A"), ControlStateDisabled);
            break;
    }
}

// A bar button of the given size. The flexible left margin lets it keep its distance from the
// right edge when its parent is resized, and a tag of 0 leaves the tag unset.
std::shared_ptr<LMButton> LMButton::CustomLMbuttonWithTitle(const std::string& title, long tag, Size size) {
    auto button = buttonWithSchema(LMBUTTON_SCHEMA_BAR);
    button->setFrame(Rect(0, 0, size.width, size.height));
    button->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin | FlexibleBottomMargin);
    button->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    button->setTitle(title, ControlStateNormal);
    if (tag != 0) button->setTag(tag);
    return button;
}

void LMButton::drawTextWithUnderline(const std::string& text, const Color& color) {
    GraphicsContext* ctx = GraphicsContext::current();
    // There is a current context only during drawing; without one, or without text, nothing is
    // drawn.
    if (text.empty() || !ctx) return;
    TextAttributes attributes;
    attributes.font = titleLabel()->font();
    attributes.foregroundColor = color;
    attributes.underlineStyle = UnderlineStyle::Single;
    TextLine line = Framesetter::createLine(AttributedString(text, attributes));
    TypographicBounds tb = line.typographicBounds();
    Rect b = bounds();
    // Wipes what was drawn before, so a title redrawn in another colour does not lie over the old
    // one.
    ctx->clearRect(b);
    // Centres the line, rounding up: a text 51 wide in 100 starts at 25. In a height of 40 with
    // ascent 12 and descent 3, top is 13, and the baseline, which is what the text position sets,
    // is 25.
    double x = std::ceil((b.width() - tb.width) / 2);
    double top = std::ceil((b.height() - (tb.ascent + tb.descent)) / 2);
    ctx->setTextPosition(x, top + tb.ascent);
    line.draw(*ctx);
}

void LMButton::drawRect(const Rect& rect) {
    if (_type == LMBUTTON_SCHEMA_UNDERLINE && !titleLabel()->text().empty()) {
        drawTextWithUnderline(currentTitle().value_or(""), currentTitleColor().value_or(Color::blueColor()));
        return;
    }
    Button::drawRect(rect);
}

void LMButton::setHighlighted(bool highlighted) {
    Button::setHighlighted(highlighted);
    // The underlined title is painted in drawRect, so a new state shows only after a redraw.
    setNeedsDisplay();
}

void LMButton::layoutSubviews() {
    // Must come first: the shift below starts from the label frame set here, and would otherwise
    // add another 5 at each layout.
    Button::layoutSubviews();
    if (_type == LMBUTTON_SCHEMA_BACK) {
        Rect f = titleLabel()->frame();
        titleLabel()->setFrame(Rect(f.x() + 5, f.y(), f.width(), f.height()));
    }
}

void LMButton::sizeToFit() {
    auto label = titleLabel();
    label->sizeToFit();
    Rect lf = label->frame();
    Rect f = frame();
    // Room around the label: one 60 wide gives 88, or 90 for the back schema.
    double width = lf.width() + (_type == LMBUTTON_SCHEMA_BACK ? 30 : 28);
    // The height can grow but never shrinks: a frame 30 high stays 30 when the label ends at 25.
    double height = std::max(f.height(), lf.y() + lf.height());
    setFrame(Rect(f.x(), f.y(), width, height));
}

}  // namespace browser
