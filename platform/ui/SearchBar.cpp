/*
 * Builds the search bar from a text field and a cancel button, and turns what happens in them into
 * calls on the bar's delegate. Editing questions and notices arrive through FieldDelegate, while
 * text changes and cancel taps arrive through control targets set up in initWithFrame. The text,
 * the placeholder and first responder status live in the field, and the bar only forwards to it.
 * initWithFrame must therefore have run before those methods, which use the field without a null
 * check.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace platform {

// Passes the field's editing on to the search bar's delegate.
struct SearchBar::FieldDelegate : TextFieldDelegate {
    // Raw back pointer that every callback follows without a check, so it must be set before the
    // field can call in.
    SearchBar* bar = nullptr;
    bool textFieldShouldBeginEditing(TextField&) override {
        // Holds a strong reference for the length of the call. With no delegate the answer is yes,
        // so a bar without one can still be edited.
        auto d = bar->delegate();
        return !d || d->searchBarShouldBeginEditing(*bar);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar->delegate()) d->searchBarTextDidBeginEditing(*bar);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar->delegate();
        return !d || d->searchBarShouldEndEditing(*bar);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar->delegate()) d->searchBarTextDidEndEditing(*bar);
    }
    bool textFieldShouldChangeCharactersInRange(TextField&, Utf16Range r, const std::string& s) override {
        auto d = bar->delegate();
        return !d || d->searchBarShouldChangeTextInRange(*bar, r, s);
    }
    // The return key doubles as the search key. The result is true with or without a delegate.
    bool textFieldShouldReturn(TextField&) override {
        if (auto d = bar->delegate()) d->searchBarSearchButtonClicked(*bar);
        return true;
    }
};

void SearchBar::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    field_ = TextField::create();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFontOfSize(14));
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field_->traits().autocorrectionType = TextAutocorrectionType::No;
    fieldDelegate_ = std::make_shared<FieldDelegate>();
    // Set before the object is attached to the field, because the callbacks use it at once.
    fieldDelegate_->bar = this;
    field_->setDelegate(fieldDelegate_);
    field_->addTarget(
        this,
        [this](Control&, Event*) {
            if (auto d = delegate()) d->searchBarTextDidChange(*this, field_->text());
        },
        ControlEventEditingChanged);
    addSubview(field_);
    cancelButton_ = Button::buttonWithType(ButtonType::RoundedRect);
    cancelButton_->setTitle("Cancel", ControlStateNormal);
    cancelButton_->addTarget(
        this,
        [this](Control&, Event*) {
            if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
        },
        ControlEventTouchUpInside);
    cancelButton_->setHidden(true);
    addSubview(cancelButton_);
}

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const std::string& t) { field_->setText(t); }
const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }

// Lays out straight away so that the field gives up or regains the button's space. The animation
// flag is ignored.
void SearchBar::setShowsCancelButton(bool s, bool) {
    showsCancel_ = s;
    cancelButton_->setHidden(!s);
    layoutSubviews();
}

bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }
bool SearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    double right = b.maxX() - 6;
    if (showsCancel_) {
        // With bounds of 320 by 44 the button gets x 250, y 7, and the field runs from 6 to 244.
        // Without the button the field runs from 6 to 314.
        Rect c{b.maxX() - 6 - 64, b.midY() - 15, 64, 30};
        cancelButton_->setFrame(c);
        right = c.x() - 6;
    }
    // Clamped so that a very narrow bar gives a field of zero width, not a negative one.
    field_->setFrame(Rect(b.x() + 6, b.midY() - 15, std::max(0.0, right - b.x() - 6), 30));
}

void SearchBar::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    // A background image replaces the coloured background altogether, so tint and bar style have
    // no effect while one is set.
    if (backgroundImage_) {
        ctx->drawImage(*backgroundImage_, b);
        return;
    }
    // An explicit tint wins over the bar style. Any style other than Default gets the dark grey.
    Color top = tint_.value_or(barStyle_ == BarStyle::Default ? Color::rgb255(176, 188, 205)
                                                              : Color::colorWithWhite(0.2));
    ctx->drawLinearGradient({top, top.withAlpha(top.alpha())}, {}, {0, b.y()}, {0, b.maxY()});
    ctx->setFillColor(top);
    ctx->fillRect(b);
}

}  // namespace platform
