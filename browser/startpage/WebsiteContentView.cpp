/*
 * Builds a button for each directory entry of a property list and turns a tap or a long press on
 * one into an address. The tag is the only link from a button back to its entry: initWithFrame
 * packs two indexes into it, and getUrlFromButton unpacks them for the tap path and the action
 * sheet path alike. The parsed array and the two button vectors are filled in the same order, so
 * one category index means the same row in all three. Taps go to the delegate, while the sheet's
 * two choices go straight to the plugin bridge.
 */
#include "browser/startpage/WebsiteContentView.h"

#include <cmath>

#include "browser/shell/categories/ColorHex.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Format.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

const std::string kImages = "StartViewResources.bundle/Images/";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, key);
}

// Any orientation other than the two landscape ones counts as portrait, including a device that
// reports none of the four upright positions.
bool deviceInLandscape() {
    auto orientation = platform::Device::currentDevice()->orientation();
    return orientation == platform::DeviceOrientation::LandscapeLeft ||
           orientation == platform::DeviceOrientation::LandscapeRight;
}

}  // namespace

std::string WebsiteContentView::directoryPath() {
    return platform::Bundle::mainBundle()->pathForResource(
        "StartViewResources.bundle/Misc/startview_websites", "plist");
}

// Without a readable array the directory stays empty, yet the view still gets its height and its
// recognizer.
void WebsiteContentView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    std::string path = directoryPath();
    if (!path.empty())
        if (auto file = platform::PropertyList::readFile(path); file && file->isArray())
            // Only category dictionaries count, so that a button's category index names its entry.
            for (std::size_t i = 0; i < file->size(); ++i)
                if (file->at(i).isDictionary()) _websiteArray.append(file->at(i));

    for (std::size_t i = 0; i < _websiteArray.size(); ++i) {
        const platform::Value& category = _websiteArray.at(i);
        auto name = makeButton(tagFor(i, 0),
                               platform::stringWithFormat("[%@]", category["title"].stringValue()), true);
        _categoryButtons.push_back(name);
        std::vector<std::shared_ptr<platform::Button>> sites;
        const platform::Value& websites = category["websites"];
        // Site numbers start at 1 because 0 marks the name button. Category 2, site index 3 gets
        // the tag (2 << 16) + 4 = 131076.
        for (std::size_t j = 0; j < websites.size(); ++j)
            sites.push_back(makeButton(tagFor(i, j + 1), websites.at(j)["title"].stringValue(), false));
        _categoryArrayButtons.push_back(std::move(sites));
    }

    // There is no parent to measure yet, so the device's orientation picks the height. The frame
    // passed in is replaced: WebsiteScrollView reads this height back when it places the view, and
    // takes the origin (0, 0) as the sign that it has not been placed before.
    bool landscape = deviceInLandscape();
    setFrame({0, 0, 0, landscape ? kLandscapeHeight : kPortraitHeight});

    // The view owns the recognizer, so a strong reference in the handler would form a cycle and
    // keep both alive.
    std::weak_ptr<WebsiteContentView> weak = std::static_pointer_cast<WebsiteContentView>(sharedView());
    _longPressRecognizer =
        platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
            if (auto me = weak.lock()) me->handleLongPressEvent(r);
        });
    addGestureRecognizer(_longPressRecognizer);
}

std::shared_ptr<platform::Button> WebsiteContentView::makeButton(long tag, const std::string& title,
                                                                 bool isName) {
    auto button = platform::Button::create();
    button->setTag(tag);
    button->setTitle(title, platform::ControlStateNormal);
    button->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    if (isName) {
        button->setTitleColor(ColorHex::colorForHex("2488C6"), platform::ControlStateNormal);
    } else {
        // 50 / 255 is about 0.196, a dark grey. Site buttons also get left-aligned titles and a
        // stretched background, and a missing image just leaves that state without one.
        button->setTitleColor(platform::Color::colorWithWhite(50 / 255.0), platform::ControlStateNormal);
        button->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
        if (auto normal = platform::Image::imageNamed(kImages + "sitename_bg.png"))
            button->setBackgroundImage(normal->stretchableImage(5, 5), platform::ControlStateNormal);
        if (auto pressed = platform::Image::imageNamed(kImages + "sitename_bg_pressed.png"))
            button->setBackgroundImage(pressed->stretchableImage(5, 5), platform::ControlStateHighlighted);
    }
    // Weak for the same reason as the long press handler: the button is a subview of this view and
    // holds the handler.
    std::weak_ptr<WebsiteContentView> weak = std::static_pointer_cast<WebsiteContentView>(sharedView());
    button->addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            if (auto me = weak.lock()) me->linkButtonPressed(sender);
        },
        platform::ControlEventTouchUpInside);
    addSubview(button);
    return button;
}

// Judges by the parent's shape, because this view's own bounds are taller than wide in both
// layouts (754 or 658 wide against 775 or 790 high) and would never read as landscape.
bool WebsiteContentView::isLandscape() const {
    if (auto parent = superview()) return parent->bounds().width() > parent->bounds().height();
    return deviceInLandscape();
}

void WebsiteContentView::layoutSubviews() {
    platform::View::layoutSubviews();
    double w = bounds().width();
    bool landscape = isLandscape();
    double nameWidth = 62, siteWidth = landscape ? 110 : 97, height = landscape ? 34 : 33;
    double rowHeight = landscape ? 54 : 53;
    // Spreads the width left by the name and five sites over five gaps. Landscape at width 754:
    // (754 - 62 - 550) / 5 = 28.4, floored to 28, plus 2 gives 30, so sites start at 68, 208, 348,
    // 488 and 628 and the last ends at 738. Portrait at 658 gives 24, and the last site ends at
    // 649.
    double gap = std::floor((w - nameWidth - 5 * siteWidth) / 5) + 2;
    for (std::size_t i = 0; i < _categoryButtons.size(); ++i) {
        double y = rowHeight * static_cast<double>(i);
        // In landscape the name shares the 2 point offset of its sites; in portrait it sits 2
        // points above them.
        _categoryButtons[i]->setFrame({0, landscape ? y + 2 : y, nameWidth, height});
        const auto& sites = _categoryArrayButtons[i];
        for (std::size_t j = 0; j < sites.size(); ++j)
            sites[j]->setFrame({68 + static_cast<double>(j) * (gap + siteWidth), y + 2, siteWidth, height});
    }
}

// Reverses tagFor: 131076 gives category 2 and site 4, which is websites.at(3). Negative tags are
// turned away before the cast, which would make huge indexes of them.
std::string WebsiteContentView::getUrlFromButton(const platform::View& button) const {
    long tag = button.tag();
    if (tag < 0) return {};
    auto category = static_cast<std::size_t>(tag >> 16);
    auto site = static_cast<std::size_t>(tag & 0xFFFF);
    if (category >= _websiteArray.size()) return {};
    const platform::Value& entry = _websiteArray.at(category);
    // The name button opens the category's own address.
    if (site == 0) return entry["url"].stringValue();
    const platform::Value& websites = entry["websites"];
    // Site numbers are one-based, so a number equal to the size still names the last entry.
    if (site > websites.size()) return {};
    return websites.at(site - 1)["url"].stringValue();
}

// An entry without an address, or a delegate that is gone, makes the tap do nothing.
void WebsiteContentView::linkButtonPressed(const platform::View& button) {
    std::string url = getUrlFromButton(button);
    if (url.empty()) return;
    if (auto d = _delegate.lock()) d->gotoWebsiteURL(url);
}

// Subview frames are in this view's coordinates, so the point needs no conversion. A point in the
// gaps between buttons yields null, and the long press is then ignored.
std::shared_ptr<platform::Button> WebsiteContentView::getButtonContainPoint(platform::Point point) const {
    for (const auto& view : subviews())
        if (auto button = std::dynamic_pointer_cast<platform::Button>(view))
            if (button->frame().containsPoint(point)) return button;
    return nullptr;
}

void WebsiteContentView::handleLongPressEvent(platform::GestureRecognizer& recognizer) {
    // One long press goes on to report further states after Began; acting on those too would open
    // the sheet again for the same press.
    if (recognizer.state() != platform::GestureRecognizerState::Began) return;
    if (auto button = getButtonContainPoint(recognizer.locationInView(this))) showOperationSheet(button);
}

void WebsiteContentView::showOperationSheet(const std::shared_ptr<platform::Button>& button) {
    // The old sheet goes first, since actionSheetClickedButtonAtIndex clears the same two fields
    // that are filled below for the new one.
    dismissContextPopoverSheet();
    auto sheet = platform::ActionSheet::create(
        "", std::static_pointer_cast<WebsiteContentView>(sharedView()), "", "",
        {localized("KLWebViewMsg_Open_In_NewTab"), localized("KLWebViewMsg_Open_NewTab_in_Background")});
    sheet->setTag(kSheetTag);
    _longPressedButton = button;
    _contextPopoverSheet = sheet;
    sheet->showFromRect(button->frame(), sharedView(), true);
}

// Indexes 0 and 1 follow the order of the titles given in showOperationSheet, so the two must
// change together. Any other index opens nothing and only drops the sheet; the remembered button
// then stays until the next long press replaces it.
void WebsiteContentView::actionSheetClickedButtonAtIndex(platform::ActionSheet&, long index) {
    if (_longPressedButton && (index == 0 || index == 1)) {
        if (auto url = platform::URL::URLWithString(getUrlFromButton(*_longPressedButton))) {
            auto bridge = LMPluginBridge::sharedInstance();
            if (index == 0)
                bridge->openUrlAfterCurrentTab(*url, true);
            else
                bridge->backgroundOpenUrl(*url, true);
        }
        _longPressedButton.reset();
    }
    _contextPopoverSheet.reset();
}

void WebsiteContentView::dismissContextPopoverSheet() {
    // The move empties the field before the dismissal, so a nested call finds nothing to dismiss,
    // and the local reference keeps the sheet alive even if a callback resets the field.
    auto sheet = std::move(_contextPopoverSheet);
    if (sheet) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

}  // namespace browser
