/*
 * Wraps either a text field or a text view in a framed box and gives both one interface.
 * initWithFrame() builds the frame picture and then the input, with the box as the input's
 * delegate. Setters and getters go down to the input, while its editing callbacks come up through
 * the box to the box's own delegate. On the way the picture follows the editing:
 * shouldBeginEditing() lights it and didEndEditing() puts it out. The delegate is held weakly, and
 * without one the box answers yes.
 */
#include "browser/uikit/LMTextBox.h"

#include "browser/uikit/LMUIKIT.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMTextBox> LMTextBox::create(const Rect& frame, bool multiLine) {
    auto box = std::make_shared<LMTextBox>();
    // Set before initWithFrame(), which reads it to choose the input to build.
    box->multiLine_ = multiLine;
    box->initWithFrame(frame);
    return box;
}

void LMTextBox::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    const double w = frame.width(), h = frame.height();
    _bgImageView = ImageView::create(Rect(0, 0, w, h));
    _bgImageView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(_bgImageView);
    // Needs the picture view made above; the box starts with the idle frame.
    doFocus(false);
    // shared_from_this() needs a shared_ptr that already owns the box, which create() provides
    // before it calls this method.
    auto self = std::static_pointer_cast<LMTextBox>(shared_from_this());
    if (multiLine_) {
        // In a 300 by 100 box the text view is 280 by 80 at (10, 5): 10 points stay free at each
        // side, 5 above and 15 below.
        _textview = TextView::create(Rect(10, 5, w - 20, h - 20));
        _textview->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        _textview->setDelegate(std::weak_ptr<TextViewDelegate>(self));
        _textview->setBackgroundColor(Color::clearColor());
        _textview->setFont(Font::systemFontOfSize(17));
        addSubview(_textview);
    } else {
        // In a 300 by 50 box the field is 280 by 22 at (14, 14), which leaves 6 points on the
        // right.
        _field = TextField::create(Rect(14, 14, w - 20, h - 28));
        _field->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        _field->setDelegate(std::weak_ptr<TextFieldDelegate>(self));
        addSubview(_field);
    }
}

// initWithFrame() builds one input or the other, so without a text view the field is there.
std::string LMTextBox::text() const { return _textview ? _textview->text() : _field->text(); }

void LMTextBox::setText(const std::string& text) {
    if (_textview)
        _textview->setText(text);
    else
        _field->setText(text);
}

void LMTextBox::setFont(const Font& font) {
    if (_textview)
        _textview->setFont(font);
    else
        _field->setFont(font);
}

void LMTextBox::setTextAlignment(TextAlignment alignment) {
    if (_textview)
        _textview->setTextAlignment(alignment);
    else
        _field->setTextAlignment(alignment);
}

std::optional<Color> LMTextBox::backgroundColor() const {
    return _textview ? _textview->backgroundColor() : _field->backgroundColor();
}

void LMTextBox::setBackgroundColor(std::optional<Color> color) {
    // Before the input exists (while the view sets itself up) the colour is the box's own.
    if (!_textview && !_field) return View::setBackgroundColor(std::move(color));
    if (_textview)
        _textview->setBackgroundColor(std::move(color));
    else
        _field->setBackgroundColor(std::move(color));
}

bool LMTextBox::becomeFirstResponder() {
    // The frame lights up when editing may begin; an input that could not become the first responder after
    // all (outside a window) takes no keys and must not look as if it did.
    bool became = _textview ? _textview->becomeFirstResponder() : _field->becomeFirstResponder();
    if (!became) doFocus(false);
    return became;
}

// The frame is not touched here; it goes idle when the input reports the end of editing and
// didEndEditing() runs.
bool LMTextBox::resignFirstResponder() {
    return _textview ? _textview->resignFirstResponder() : _field->resignFirstResponder();
}

void LMTextBox::setPlaceholder(const std::string& placeholder) {
    if (_field) _field->setPlaceholder(placeholder);
}
std::optional<std::string> LMTextBox::placeholder() const {
    if (!_field) return std::nullopt;
    return _field->placeholder();
}
void LMTextBox::setClearButtonMode(TextFieldViewMode mode) {
    if (_field) _field->setClearButtonMode(mode);
}
TextFieldViewMode LMTextBox::clearButtonMode() const {
    return _field ? _field->clearButtonMode() : TextFieldViewMode::Never;
}
void LMTextBox::setAutocorrectionType(TextAutocorrectionType type) {
    if (_field) _field->setAutocorrectionType(type);
}
TextAutocorrectionType LMTextBox::autocorrectionType() const {
    return _field ? _field->traits().autocorrectionType : TextAutocorrectionType::No;
}
void LMTextBox::setBorderStyle(TextBorderStyle style) {
    if (_field) _field->setBorderStyle(style);
}
TextBorderStyle LMTextBox::borderStyle() const {
    return _field ? _field->borderStyle() : TextBorderStyle::None;
}
void LMTextBox::setSecureTextEntry(bool secure) {
    if (_field) _field->setSecureTextEntry(secure);
}
bool LMTextBox::isSecureTextEntry() const { return _field && _field->isSecureTextEntry(); }
void LMTextBox::setAutocapitalizationType(TextAutocapitalizationType type) {
    if (_field) _field->setAutocapitalizationType(type);
}
TextAutocapitalizationType LMTextBox::autocapitalizationType() const {
    return _field ? _field->traits().autocapitalizationType : TextAutocapitalizationType::None;
}
void LMTextBox::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    if (_field) _field->setContentVerticalAlignment(alignment);
}

// A picture that cannot be loaded clears the frame instead of leaving the other state's picture
// up. The caps of 15 and 24 keep the border at its size while the middle stretches with the box.
void LMTextBox::doFocus(bool focused) {
    auto path = LMUIKIT::resourcePathOf(focused ? "inputbox_highlight.png" : "inputbox_normal.png", 1);
    auto image = path ? Image::imageNamed(*path) : nullptr;
    _bgImageView->setImage(image ? image->stretchableImage(15, 24) : nullptr);
}

// The frame lights before the delegate is asked, so the answer does not change the picture here;
// becomeFirstResponder() puts it out again when the input did not take the focus.
bool LMTextBox::shouldBeginEditing() {
    doFocus(true);
    auto d = delegate();
    return d ? d->lmTextBoxShouldBeginEditing(*this) : true;
}

// The frame goes idle first, so a delegate that calls doFocus() in its callback has the last word.
void LMTextBox::didEndEditing() {
    doFocus(false);
    if (auto d = delegate()) d->lmTextBoxDidEndEditing(*this);
}

bool LMTextBox::textFieldShouldBeginEditing(TextField&) { return shouldBeginEditing(); }
void LMTextBox::textFieldDidEndEditing(TextField&) { didEndEditing(); }
bool LMTextBox::textFieldShouldChangeCharactersInRange(TextField&, Utf16Range range, const std::string& s) {
    auto d = delegate();
    return d ? d->lmTextBoxShouldChangeCharactersInRange(*this, range, s) : true;
}
bool LMTextBox::textFieldShouldClear(TextField&) {
    auto d = delegate();
    return d ? d->lmTextBoxShouldClear(*this) : true;
}
bool LMTextBox::textFieldShouldReturn(TextField&) {
    auto d = delegate();
    return d ? d->lmtextFieldShouldReturn(*this) : true;
}
bool LMTextBox::textViewShouldBeginEditing(TextView&) { return shouldBeginEditing(); }
void LMTextBox::textViewDidEndEditing(TextView&) { didEndEditing(); }
bool LMTextBox::textViewShouldChangeTextInRange(TextView&, Utf16Range range, const std::string& s) {
    auto d = delegate();
    return d ? d->lmTextBoxShouldChangeCharactersInRange(*this, range, s) : true;
}
// The text view's delegate has no question about clearing, so a change that leaves the text empty
// is reported as one. The answer is dropped, since the text is already gone.
void LMTextBox::textViewDidChange(TextView& view) {
    if (!view.text().empty()) return;
    if (auto d = delegate()) d->lmTextBoxShouldClear(*this);
}

}  // namespace browser
