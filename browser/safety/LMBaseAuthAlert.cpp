#include "browser/safety/LMBaseAuthAlert.h"

#include <cmath>

#include "browser/safety/LMBaseAuthAlertMaskView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {
namespace {

std::shared_ptr<platform::Label> fieldLabel(const std::string& key, const platform::Font& font) {
    auto label = platform::Label::create();
    label->setText(platform::Bundle::mainBundle()->localizedStringForKey(key));
    label->setFont(font);
    label->setTextAlignment(platform::TextAlignment::Right);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

std::shared_ptr<platform::TextField> field() {
    auto f = platform::TextField::create();
    f->setBorderStyle(platform::TextBorderStyle::RoundedRect);
    return f;
}

}  // namespace

void LMBaseAuthAlert::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::rgba(237 / 256.0, 237 / 256.0, 237 / 256.0));
    layer().setBorderColor(platform::Color::grayColor());
    layer().setBorderWidth(1);
    layer().setCornerRadius(3);
    layer().setShadowColor(platform::Color::blackColor());
    layer().setShadowOpacity(1);
    layer().setShadowRadius(5);
    layer().setShadowOffset({0, 0});

    _titleLabel = platform::Label::create();
    _titleLabel->setNumberOfLines(0);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setFont(_titleFont);
    addSubview(_titleLabel);
    _userNameLabel = fieldLabel("User Name:", _titleFont);
    addSubview(_userNameLabel);
    _passwordLabel = fieldLabel("Password:", _titleFont);
    addSubview(_passwordLabel);
    _userNameField = field();
    addSubview(_userNameField);
    // What is typed into the password field is not shown.
    _passwordField = field();
    _passwordField->setSecureTextEntry(true);
    addSubview(_passwordField);

    _okButton = makeDialogButton("登录");
    _okButton->addTarget(this, [this](platform::Control&, platform::Event*) { ok(); },
                         platform::ControlEventTouchUpInside);
    addSubview(_okButton);
    _cancelButton = makeDialogButton("取消");
    _cancelButton->addTarget(this, [this](platform::Control&, platform::Event*) { cancel(); },
                             platform::ControlEventTouchUpInside);
    addSubview(_cancelButton);
}

std::string LMBaseAuthAlert::title() const { return _titleLabel->text(); }
void LMBaseAuthAlert::setTitle(const std::string& title) { _titleLabel->setText(title); }
std::string LMBaseAuthAlert::username() const { return _userNameField->text(); }
std::string LMBaseAuthAlert::password() const { return _passwordField->text(); }

void LMBaseAuthAlert::sizeToFit() {
    platform::Size title = platform::sizeWithFont(_titleLabel->text(), _titleFont, {kTitleWidth, 1000});
    _titleLabel->setFrame({std::floor((kWidth - title.width) / 2), 10, title.width, title.height});
    double y = 10 + title.height + 10;
    _userNameLabel->setFrame({10, y, 100, 31});
    _userNameField->setFrame({120, y, 360, 31});
    y += 31 + 10;
    _passwordLabel->setFrame({10, y, 100, 31});
    _passwordField->setFrame({120, y, 360, 31});
    y += 31 + 10;
    _cancelButton->setFrame({260, y, 100, 31});
    _okButton->setFrame({380, y, 100, 31});
    platform::Rect own = frame();
    own.size = {kWidth, y + 31 + 10};
    setFrame(own);
}

void LMBaseAuthAlert::showInView(platform::View& view) {
    auto mask = LMBaseAuthAlertMaskView::addToView(view);
    mask->addSubview(sharedView());
    sizeToFit();
    platform::Rect start = frame();
    start.origin = {std::floor((view.bounds().size.width - start.size.width) / 2), -start.size.height};
    setFrame(start);
    auto self = sharedView();
    platform::ViewAnimation::animateWithDuration(kSlideDuration, [self] {
        platform::Rect end = self->frame();
        end.origin.y = 0;
        self->setFrame(end);
    });
}

void LMBaseAuthAlert::removeWithMask() {
    auto mask = superview();
    removeFromSuperview();
    if (mask) mask->removeFromSuperview();
}

void LMBaseAuthAlert::dismiss(bool animated) {
    if (!superview()) return;
    if (!animated) return removeWithMask();
    auto self = std::static_pointer_cast<LMBaseAuthAlert>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        kSlideDuration,
        [self] {
            platform::Rect frame = self->frame();
            frame.origin.y = -frame.size.height;
            self->setFrame(frame);
        },
        [self](bool) { self->removeWithMask(); });
}

void LMBaseAuthAlert::ok() {
    if (auto d = delegate()) d->lmBaseAuthAlertDidClickOK(*this);
}

void LMBaseAuthAlert::cancel() {
    if (auto d = delegate()) d->lmBaseAuthAlertDidCancel(*this);
}

}  // namespace browser
