/*
 * Builds the risk page and forwards its two buttons to the delegate, which does the actual closing
 * or loading. The parts are made once in initWithFrame, layoutSubviews then keeps the box placed
 * as the page's size changes, and setUrl fills in the address separately.
 */
#include "browser/safety/WarningView.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, const std::string& title) {
    auto button = platform::Button::create(frame);
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleColor(platform::Color::rgb255(60, 60, 60), platform::ControlStateNormal);
    // A missing image leaves the button without that background but still usable. The caps of 10
    // keep the image's edges unstretched while its middle fills the button.
    if (auto normal = platform::Image::imageNamed("pages_close_btn.png"))
        button->setBackgroundImage(normal->stretchableImage(10, 10), platform::ControlStateNormal);
    if (auto pressed = platform::Image::imageNamed("pages_close_btn_pressed.png"))
        button->setBackgroundImage(pressed->stretchableImage(10, 10), platform::ControlStateHighlighted);
    return button;
}

}  // namespace

void WarningView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
    _rootView = platform::View::create(bounds());
    _rootView->setBackgroundColor(platform::Color::whiteColor());
    addSubview(_rootView);

    // The x of 0 is provisional; layoutSubviews centres the box.
    _warningContentView = platform::View::create(platform::Rect(0, kBoxTop, kBoxWidth, kBoxHeight));
    _rootView->addSubview(_warningContentView);
    auto title = platform::Label::create(platform::Rect(0, 0, kBoxWidth, 40));
    title->setText(localized("KLSafeRisk_Title"));
    title->setFont(platform::Font::boldSystemFontOfSize(22));
    title->setTextColor(platform::Color::rgb255(195, 0, 22));
    title->setTextAlignment(platform::TextAlignment::Center);
    _warningContentView->addSubview(title);
    auto message = platform::Label::create(platform::Rect(0, 50, kBoxWidth, 60));
    message->setText(localized("KLSafeRisk_Message"));
    message->setFont(platform::Font::systemFontOfSize(15));
    message->setNumberOfLines(0);
    message->setTextAlignment(platform::TextAlignment::Center);
    _warningContentView->addSubview(message);
    // Stays without text until setUrl is called.
    _labellink = platform::Label::create(platform::Rect(0, 120, kBoxWidth, 24));
    _labellink->setFont(platform::Font::systemFontOfSize(14));
    _labellink->setTextColor(platform::Color::rgb255(40, 90, 200));
    _labellink->setTextAlignment(platform::TextAlignment::Center);
    _warningContentView->addSubview(_labellink);

    _buttonClose = makeButton(platform::Rect(60, 190, 180, 44), localized("KLMsg_CloseThisPage"));
    // The handler captures a plain this because the view owns the button; a shared pointer here
    // would form a cycle and keep the view alive.
    _buttonClose->addTarget(this, [this](platform::Control&, platform::Event*) { closeCurrentTab(); },
                            platform::ControlEventTouchUpInside);
    _warningContentView->addSubview(_buttonClose);
    // In the 520 wide box this starts at 280 and ends at 460, so both buttons sit 60 from their
    // edge with 40 between them.
    _continueButton = makeButton(platform::Rect(kBoxWidth - 240, 190, 180, 44), localized("KLSafeRisk_Continue"));
    _continueButton->addTarget(this, [this](platform::Control&, platform::Event*) { continueVisitWebView(); },
                               platform::ControlEventTouchUpInside);
    _warningContentView->addSubview(_continueButton);
}

void WarningView::layoutSubviews() {
    _rootView->setFrame(bounds());
    platform::Rect box = _warningContentView->frame();
    // Rounded down to a whole coordinate: a width of 1025 gives 252, not 252.5. In a view narrower
    // than the box, x turns negative and the box overhangs both sides, as with -10 at a width of
    // 500.
    box.origin.x = std::floor((bounds().size.width - box.size.width) / 2);
    box.origin.y = kBoxTop;
    _warningContentView->setFrame(box);
}

void WarningView::setUrl(const std::optional<platform::URL>& url) {
    // No address clears the line, so an earlier one does not linger.
    _labellink->setText(url ? url->absoluteString() : std::string());
}

void WarningView::closeCurrentTab() {
    // The delegate is held weakly, so a tap after it has gone does nothing. The local reference
    // keeps it alive for the length of the call, even if closing the tab releases it elsewhere.
    if (auto d = delegate()) d->closeCurrentWebView();
}

void WarningView::continueVisitWebView() {
    if (auto d = delegate()) d->continueToLoadWebView();
}

}  // namespace browser
