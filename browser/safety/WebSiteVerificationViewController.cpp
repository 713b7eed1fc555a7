/*
 * Builds the panel that explains a site's safety state. create stores the state number, and
 * viewDidLoad turns it into an icon, a title and a detail line through one SafeStateExplanation.
 * The views take the number only while they are being built, so it must be set before the view
 * loads; a later setSafeIconState changes the field but not what is shown.
 */
#include "browser/safety/WebSiteVerificationViewController.h"

#include "browser/safety/SafeStateMeanings.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

}  // namespace

std::shared_ptr<WebSiteVerificationViewController> WebSiteVerificationViewController::create(int safeIconState) {
    auto controller = make<WebSiteVerificationViewController>();
    controller->_safeIconState = safeIconState;
    return controller;
}

void WebSiteVerificationViewController::viewDidLoad() {
    view()->setBackgroundColor(platform::Color::clearColor());
    setTitle(localized("KLWebsite Security check"));
    _iconView = platform::ImageView::create(platform::Rect(17, 17, 40, 47));
    _labelTitle = platform::Label::create(platform::Rect(75, 20, 230, 20));
    _labelTitle->setFont(platform::Font::boldSystemFontOfSize(17));
    _labelTitle->setBackgroundColor(platform::Color::clearColor());
    _labelDetail = platform::Label::create(platform::Rect(75, 47, 230, 20));
    _labelDetail->setFont(platform::Font::boldSystemFontOfSize(14));
    _labelDetail->setBackgroundColor(platform::Color::clearColor());
    // This colour is the same in every state; the title's colour comes from the meaning looked up
    // below.
    _labelDetail->setTextColor(safeStateDetailColor());
    // A number outside 0 to 3 falls back to 0, so the cast below gets one of the four meanings: 3
    // stays 3, while 4 and -1 both become 0.
    int index = _safeIconState >= 0 && _safeIconState <= 3 ? _safeIconState : 0;
    const SafeStateExplanation& meaning = explanationOf(static_cast<SafeStateMeaning>(index));
    _labelTitle->setText(localized(meaning.titleKey));
    _labelTitle->setTextColor(meaning.titleColor);
    _labelDetail->setText(localized(meaning.detailKey));
    _iconView->setImage(platform::Image::imageNamed(meaning.image));
    view()->addSubview(_iconView);
    view()->addSubview(_labelTitle);
    view()->addSubview(_labelDetail);
}

}  // namespace browser
