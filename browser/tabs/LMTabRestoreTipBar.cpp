/*
 * Builds and lays out a bar with a message, a restore button, a toggle and a close button. Restore
 * and close each report to the weakly held delegate together with the current _neverRemind. The
 * toggle only flips that flag and swaps its own image, so the delegate learns of the choice with
 * one of the other two clicks. The bar does not remove itself; that is left to whoever receives
 * the call.
 */
#include "browser/tabs/LMTabRestoreTipBar.h"

#include "browser/shell/categories/ColorHex.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

const char* const kImages = "StartViewResources.bundle/Images/MostVisit_related/";

// Gives null when the image cannot be loaded, so a caller can choose a substitute; left and top
// are the cap sizes that stay unstretched.
std::shared_ptr<platform::Image> stretched(const std::string& name, int left, int top) {
    auto image = platform::Image::imageNamed(kImages + name);
    return image ? image->stretchableImage(left, top) : nullptr;
}

}  // namespace

void LMTabRestoreTipBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _bg = platform::ImageView::create();
    // Without the image a plain light yellow fill keeps the bar visible behind its text.
    if (auto background = stretched("mv_undo_bg.png", 9, 21))
        _bg->setImage(background);
    else
        _bg->setBackgroundColor(platform::Color::rgb255(255, 248, 214));
    _msg = platform::Label::create();
    _msg->setBackgroundColor(platform::Color::clearColor());
    _msg->setFont(platform::Font::systemFontOfSize(14));
    // The hex text and the fallback are the same colour: 34, 29 and 08 in hex are 52, 41 and 8.
    _msg->setTextColor(ColorHex::colorForHex("342908").value_or(platform::Color::rgb255(52, 41, 8)));
    _msg->setText("是否恢复之前未关闭的标签页");

    _restoreButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _restoreButton->setTitle("恢复", platform::ControlStateNormal);
    _restoreButton->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    _restoreButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    _restoreButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateHighlighted);
    _restoreButton->setBackgroundImage(stretched("mv_undo_button.png", 5, 15), platform::ControlStateNormal);
    _restoreButton->setBackgroundImage(stretched("mv_undo_button_pressed.png", 5, 15),
                                       platform::ControlStateHighlighted);
    // The handler captures a plain this. A shared pointer would form a cycle, because the bar owns
    // the button and the button owns its handler.
    _restoreButton->addTarget(this, [this](platform::Control&, platform::Event*) { onRestoreButtonClicked(); },
                              platform::ControlEventTouchUpInside);

    _neverRemindButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _neverRemindButton->setImage(platform::Image::imageNamed("tab_restore_never_remind.png"),
                                 platform::ControlStateNormal);
    _neverRemindButton->addTarget(this, [this](platform::Control&, platform::Event*) { onNeverRemindButtonClicked(); },
                                  platform::ControlEventTouchUpInside);

    _closeButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _closeButton->setImage(platform::Image::imageNamed(std::string(kImages) + "mv_undo_close.png"),
                           platform::ControlStateNormal);
    _closeButton->setImage(platform::Image::imageNamed(std::string(kImages) + "mv_undo_close_pressed.png"),
                           platform::ControlStateHighlighted);
    _closeButton->addTarget(this, [this](platform::Control&, platform::Event*) { onCloseButtonClicked(); },
                            platform::ControlEventTouchUpInside);

    // The background goes in first so that the label and buttons are drawn over it.
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             _bg, _msg, _restoreButton, _neverRemindButton, _closeButton})
        addSubview(v);
}

void LMTabRestoreTipBar::layoutSubviews() {
    platform::View::layoutSubviews();
    double w = bounds().width(), h = bounds().height();
    _bg->setFrame(bounds());
    // Centres message, gap and restore button as one group of 272 points. At width 768, x is 248
    // and the restore button spans 450 to 520.
    double x = (w - 182 - 20 - 70) / 2;
    _msg->setFrame(platform::Rect(x, 0, 182, h));
    _restoreButton->setFrame(platform::Rect(x + 182 + 20, (h - 32) / 2, 70, 32));
    double closeX = w - 10 - 24;
    _closeButton->setFrame(platform::Rect(closeX, (h - 24) / 2, 24, 24));
    // Placed from the right edge, 50 points left of the close button: at width 768 that is 734 -
    // 155 = 579. The centred group is placed independently, and the two just touch at width 650
    // (both at 461), so changed sizes must be checked against the narrowest bar.
    _neverRemindButton->setFrame(platform::Rect(closeX - 50 - 105, (h - 32) / 2, 105, 32));
}

void LMTabRestoreTipBar::onRestoreButtonClicked() {
    // The locked pointer keeps the delegate alive during the call; with no delegate the click does
    // nothing.
    if (auto d = delegate()) d->tipBarOnRestore(*this, _neverRemind);
}

void LMTabRestoreTipBar::onNeverRemindButtonClicked() {
    // The flag flips first because the image choice below reads the new value.
    _neverRemind = !_neverRemind;
    _neverRemindButton->setImage(platform::Image::imageNamed(_neverRemind ? "tab_restore_never_remind_selected.png"
                                                                          : "tab_restore_never_remind.png"),
                                 platform::ControlStateNormal);
}

void LMTabRestoreTipBar::onCloseButtonClicked() {
    if (auto d = delegate()) d->tipBarOnClose(*this, _neverRemind);
}

}  // namespace browser
