#include "browser/safety/WebSiteVerificationViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

struct Meaning {
    const char* titleKey;
    const char* detailKey;
    const char* image;
    int red, green, blue;  // in 256ths
};

constexpr Meaning kMeanings[] = {
    {"KLSafeChecker_Title_Unchecked", "KLSafeChecker_Unchecked", "ic_ip_pop1.png", 143, 149, 156},
    {"KLSafeChecker_Title_Safe", "KLSafeChecker_Safe", "netsafe.png", 31, 151, 1},
    {"KLSafeChecker_Title_Unknown", "KLSafeChecker_Unknown", "netunkown.png", 201, 161, 1},
    {"KLSafeChecker_Title_Risk", "KLSafeChecker_Risk", "netdanger.png", 195, 0, 22},
};

platform::Color in256ths(int red, int green, int blue) { return platform::Color{red / 256.0, green / 256.0, blue / 256.0, 1.0}; }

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
    _labelDetail->setTextColor(in256ths(143, 149, 156));
    int index = _safeIconState >= 0 && _safeIconState <= 3 ? _safeIconState : 0;
    const Meaning& meaning = kMeanings[index];
    _labelTitle->setText(localized(meaning.titleKey));
    _labelTitle->setTextColor(in256ths(meaning.red, meaning.green, meaning.blue));
    _labelDetail->setText(localized(meaning.detailKey));
    _iconView->setImage(platform::Image::imageNamed(meaning.image));
    view()->addSubview(_iconView);
    view()->addSubview(_labelTitle);
    view()->addSubview(_labelDetail);
}

}  // namespace browser
