#include "browser/addressbar/LM12306HelperViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

namespace browser {

void LM12306HelperViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(platform::Color::clearColor());
    auto bundle = platform::Bundle::mainBundle();
    _iconView = platform::ImageView::create(platform::Rect(12, 35, 47, 47));
    _iconView->setImage(platform::Image::imageNamed("tipsIcon.png"));
    _labelTitle = platform::Label::create(platform::Rect(74, 20, 230, 20));
    _labelTitle->setFont(platform::Font::boldSystemFontOfSize(17));
    _labelTitle->setBackgroundColor(platform::Color::clearColor());
    _labelTitle->setTextColor(platform::Color::rgba(0.1211, 0.5898, 0.0039, 1));
    _labelTitle->setText(bundle->localizedStringForKey("KLPlugin_OpenRefreshTickets"));
    _labelDetail = platform::Label::create(platform::Rect(74, 47, 300, 60));
    _labelDetail->setNumberOfLines(0);
    _labelDetail->setLineBreakMode(platform::LineBreakMode::WordWrap);
    _labelDetail->setFont(platform::Font::boldSystemFontOfSize(14));
    _labelDetail->setBackgroundColor(platform::Color::clearColor());
    _labelDetail->setTextColor(platform::Color::rgba(0.5586, 0.5820, 0.6094, 1));
    _labelDetail->setText(bundle->localizedStringForKey("KLPlugin_OpenRefreshTickets_Tips"));
    root->addSubview(_iconView);
    root->addSubview(_labelTitle);
    root->addSubview(_labelDetail);
}

}  // namespace browser
