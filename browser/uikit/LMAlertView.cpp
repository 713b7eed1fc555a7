/*
 * Builds an input panel, checks every edit of its text against the delegate's limit and reports
 * clicks by button index. create stores the texts before initWithFrame, which reads them while
 * making the subviews. The panel is its text box's delegate, so edits arrive in
 * lmTextBoxShouldChangeCharactersInRange, which also switches the other button on and off. The
 * panel does not close itself after a click.
 */
#include "browser/uikit/LMAlertView.h"

#include <cmath>

#include "browser/uikit/LMUIKIT.h"
#include "platform/base/Utf16.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

std::shared_ptr<LMAlertView> LMAlertView::createWithFixedSizeAt(Point origin, const std::string& title,
                                                                TextAlignment titleAlign,
                                                                const std::string& message,
                                                                const std::string& cancelTitle,
                                                                const std::string& otherTitle) {
    return create(Rect(origin.x, origin.y, kFixedWidth, kFixedHeight), title, titleAlign, message,
                  cancelTitle, otherTitle);
}

std::shared_ptr<LMAlertView> LMAlertView::create(const Rect& frame, const std::string& title,
                                                 TextAlignment titleAlign, const std::string& message,
                                                 const std::string& cancelTitle,
                                                 const std::string& otherTitle) {
    // Made in steps because initWithFrame reads texts_, and calls shared_from_this, which needs a
    // shared_ptr that already owns the panel.
    auto alert = std::make_shared<LMAlertView>();
    alert->texts_ = {title, titleAlign, message, cancelTitle, otherTitle};
    alert->initWithFrame(frame);
    return alert;
}

void LMAlertView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    const double w = frame.width(), h = frame.height();
    setBackgroundColor(Color::clearColor());

    // The text box is 16 narrower than the panel; the title also gives up the box picture's margin
    // on each side.
    double titleWidth = w - 16 - 2 * LMTextBox::marginXofBoxImage();
    _title = Label::create(Rect(std::ceil((w - titleWidth) / 2), 0, titleWidth, 44));
    _title->setBackgroundColor(Color::clearColor());
    _title->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    _title->setTextColor(Color::grayColor());
    _title->setTextAlignment(texts_.titleAlign);
    _title->setText(texts_.title);
    addSubview(_title);

    // At the fixed size of 460 × 214 the box is at x 8, y 48, 444 wide and 214 - 8 - 50 - 20 - 44
    // = 92 high. It ends at 140, so the buttons run from 150 to 200.
    _inputbox =
        LMTextBox::create(Rect(std::ceil((w - (w - 16)) / 2), 48, w - 16, h - 8 - 50 - 20 - 44), true);
    _inputbox->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    _inputbox->setText(texts_.message);
    _inputbox->setDelegate(std::static_pointer_cast<LMAlertView>(shared_from_this()));
    addSubview(_inputbox);

    // The handlers hold the panel weakly: the panel owns the buttons and they own the handlers, so
    // a strong pointer would keep all of them alive for good.
    std::weak_ptr<LMAlertView> weak = std::static_pointer_cast<LMAlertView>(shared_from_this());
    double buttonsY = _inputbox->frame().maxY() + 10;
    _buttonCancel = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_WHITE);
    // Two buttons of 150 with a gap of 25 are centred as one group: at width 460 this one starts
    // at ceil(67.5) = 68 and the other at 243.
    _buttonCancel->setFrame(Rect(std::ceil((w - 300 - 25) / 2), buttonsY, 150, 50));
    _buttonCancel->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin);
    _buttonCancel->setTitle(texts_.cancelTitle, ControlStateNormal);
    _buttonCancel->addTarget(
        this,
        [weak](Control& sender, Event*) {
            if (auto self = weak.lock()) self->onCancelButtonClicked(sender);
        },
        ControlEventTouchUpInside);
    addSubview(_buttonCancel);

    _buttonOtherFirst = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_BLUE);
    _buttonOtherFirst->setFrame(Rect(_buttonCancel->frame().x() + 150 + 25, buttonsY, 150, 50));
    _buttonOtherFirst->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin);
    _buttonOtherFirst->setTitle(texts_.otherTitle, ControlStateNormal);
    _buttonOtherFirst->addTarget(
        this,
        [weak](Control& sender, Event*) {
            if (auto self = weak.lock()) self->onOtherButtonClicked(sender);
        },
        ControlEventTouchUpInside);
    addSubview(_buttonOtherFirst);
}

std::string LMAlertView::text() const { return _inputbox->text(); }
void LMAlertView::setText(const std::string& text) { _inputbox->setText(text); }

void LMAlertView::onCancelButtonClicked(Control& sender) {
    LMUIKIT_CHECK(&sender == _buttonCancel.get());
    // Repeated after the check so that a foreign sender is ignored even if the check lets
    // execution go on.
    if (&sender != _buttonCancel.get()) return;
    if (auto d = delegate()) d->lmAlertViewClickedButtonAtIndex(*this, cancelButtonIndex());
}

void LMAlertView::onOtherButtonClicked(Control& sender) {
    LMUIKIT_CHECK(&sender == _buttonOtherFirst.get());
    if (&sender != _buttonOtherFirst.get()) return;
    if (auto d = delegate()) d->lmAlertViewClickedButtonAtIndex(*this, firstOtherButtonIndex());
}

// Clearing leaves no text to confirm, so the other button is disabled before the box empties.
bool LMAlertView::lmTextBoxShouldClear(LMTextBox&) {
    _buttonOtherFirst->setEnabled(false);
    return true;
}

// Decides on an edit before it is made, so the box still holds the old text here. Lengths are in
// UTF-16 units, in which a character outside the basic plane counts as two.
bool LMAlertView::lmTextBoxShouldChangeCharactersInRange(LMTextBox&, Utf16Range range,
                                                         const std::string& replacement) {
    auto d = delegate();
    const size_t length = utf16Length(_inputbox->text());
    // Without a delegate the maximum is 0, so only edits that shorten the text pass.
    const size_t maximum = d ? d->lmAlertViewMaxInputChar() : 0;
    // The text never grows past the maximum; a change that shortens it always goes through, so a text
    // that is already too long can still be cut down.
    const size_t removed = std::min(range.length, length - std::min(range.location, length));
    const size_t after = length - removed + utf16Length(replacement);
    // With a maximum of 10 and a text of 12, deleting one unit passes (11 is less than 12), but
    // replacing one by another is refused. A refusal returns here, leaving the button's state
    // alone.
    if (after > maximum && after >= length) return false;
    if (!replacement.empty())
        _buttonOtherFirst->setEnabled(true);
    else if (length <= 1)
        _buttonOtherFirst->setEnabled(false);
    return true;
}

}  // namespace browser
