/*
 * Shows a certificate warning with an icon, title, message and two buttons on a dimming mask.
 * showInView creates the mask and puts the alert in it, and layoutSubviews places the parts from
 * the measured text. A button press only informs the delegate; the alert stays up until dismiss is
 * called, which removes it together with its mask.
 */
#include "browser/safety/LMSecTrustAlert.h"

#include <cmath>

#include "browser/safety/LMAttributedStringLabel.h"
#include "browser/safety/LMBaseAuthAlertMaskView.h"
#include "browser/shell/categories/ColorHex.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

void LMSecTrustAlert::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(*ColorHex::colorForHex("FFFFFF"));
    layer().setCornerRadius(3);
    layer().setShadowColor(platform::Color::blackColor());
    layer().setShadowOpacity(1);
    layer().setShadowRadius(5);
    layer().setShadowOffset({0, 0});

    _imageView = platform::ImageView::create();
    _imageView->setImage(platform::Image::imageNamed("zhengshu_icon.png"));
    addSubview(_imageView);
    _lineView = platform::ImageView::create();
    if (auto line = platform::Image::imageNamed("zhengshu_line.png")) _lineView->setImage(line->stretchableImage(7, 0));
    addSubview(_lineView);

    _titleLabel = platform::Label::create();
    _titleLabel->setNumberOfLines(0);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setTextColor(*ColorHex::colorForHex("B42A2A"));
    _titleLabel->setFont(_titleFont);
    addSubview(_titleLabel);
    _contentLabel = LMAttributedStringLabel::create();
    _contentLabel->setNumberOfLines(0);
    _contentLabel->setBackgroundColor(platform::Color::clearColor());
    _contentLabel->setFont(_contentFont);
    addSubview(_contentLabel);

    _okButton = makeDialogButton("继续访问");
    // The handlers capture a bare this because the alert owns the buttons; a shared pointer here
    // would make a cycle and the alert would never be freed.
    _okButton->addTarget(this, [this](platform::Control&, platform::Event*) { ok(); },
                         platform::ControlEventTouchUpInside);
    addSubview(_okButton);
    _cancelButton = makeDialogButton("返回");
    _cancelButton->addTarget(this, [this](platform::Control&, platform::Event*) { cancel(); },
                             platform::ControlEventTouchUpInside);
    addSubview(_cancelButton);
}

std::string LMSecTrustAlert::title() const { return _titleLabel->text(); }
// The title's height decides where everything below it goes, so a new text needs a new layout.
void LMSecTrustAlert::setTitle(const std::string& title) {
    _titleLabel->setText(title);
    setNeedsLayout();
}
std::string LMSecTrustAlert::content() const { return _contentLabel->text(); }
void LMSecTrustAlert::setContent(const std::string& content) {
    _contentLabel->setText(content);
    // A new message needs both a redraw of the label and a new layout, since the line and the
    // buttons sit below its measured height.
    _contentLabel->setNeedsDisplay();
    setNeedsLayout();
}

void LMSecTrustAlert::layoutSubviews() {
    const platform::Size limit{kTextWidth, 1000};
    // Without an icon its size is zero and the text column simply starts at x 51 (28 + 23).
    platform::Size icon = _imageView->image() ? _imageView->image()->size() : platform::Size{};
    _imageView->setFrame({28, 23, icon.width, icon.height});
    const double x = 28 + icon.width + 23;
    platform::Size title = platform::sizeWithFont(_titleLabel->text(), _titleFont, limit);
    _titleLabel->setFrame({x, 23, title.width, title.height});
    // The message is measured as the label draws it (its own face and line spacing), so no line is cut.
    platform::Size content = platform::Framesetter(LMAttributedStringLabel::attributedText(_contentLabel->text()))
                                 .suggestFrameSize({0, 0}, limit);
    // Rounded up, because a frame even a fraction too small could cut the last line or wrap a
    // word.
    content = {std::ceil(content.width), std::ceil(content.height)};
    // Each part hangs from the one above. With a title 20 high and a message 40 high, the message
    // starts at 53, the line at 108 and the buttons at 124.
    const double contentY = 23 + title.height + 10;
    _contentLabel->setFrame({x, contentY, content.width, content.height});
    const double lineY = contentY + content.height + 15;
    _lineView->setFrame({x, lineY, content.width, 1});
    const double buttonY = lineY + 1 + 15;
    _okButton->setFrame({x, buttonY, 97, 37});
    _cancelButton->setFrame({x + 97 + 30, buttonY, 97, 37});
}

void LMSecTrustAlert::showInView(platform::View& view) {
    auto mask = LMBaseAuthAlertMaskView::addToView(view);
    mask->addSubview(sharedView());
    // The x uses the same formula as the mask's own layout, so later layouts do not shift the
    // alert sideways. It sits at the top edge, y 0.
    setFrame({std::floor((view.bounds().size.width - kWidth) / 2), 0, kWidth, kHeight});
}

void LMSecTrustAlert::removeWithMask() {
    // The parent must be fetched before the alert leaves it, as the link is gone afterwards.
    // Whatever view directly holds the alert is removed, so it must sit straight in its mask.
    auto mask = superview();
    removeFromSuperview();
    if (mask) mask->removeFromSuperview();
}

void LMSecTrustAlert::dismiss(bool animated) {
    // An alert that is not on screen has nothing to remove, so dismissing it again does nothing.
    if (!superview()) return;
    if (!animated) return removeWithMask();
    // Both animation blocks hold this reference, so the alert lives until the slide has ended even
    // if its owner drops it at once.
    auto self = std::static_pointer_cast<LMSecTrustAlert>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        0.3,
        [self] {
            platform::Rect frame = self->frame();
            // The alert slides up until its bottom edge meets the top of the mask. The mask's
            // layout changes only x, so it does not disturb the movement.
            frame.origin.y = -frame.size.height;
            self->setFrame(frame);
        },
        [self](bool) { self->removeWithMask(); });
}

void LMSecTrustAlert::ok() {
    // The delegate may already be gone, in which case the press has no effect.
    if (auto d = delegate()) d->lmSecTrustAlertDidClickOK(*this);
}

void LMSecTrustAlert::cancel() {
    if (auto d = delegate()) d->lmSecTrustAlertDidCancel(*this);
}

}  // namespace browser
