/*
 * Builds a scrolling page whose upper part is a grid of site buttons and whose lower part is a
 * group of quick-link sections. The grid turns each entry of the site manager's data array into a
 * button carrying its title, address, logo and look, and a tap on a button goes to the statistics
 * module and then to the plugin bridge. Heights flow upwards: the page asks both parts for their
 * suggested height, stacks them and derives the scrollable size from the result. The grid's height
 * formula and its layout must agree on five columns and a row step of 90.
 */
#include "browser/startpage/WebsitesView.h"

#include <cmath>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/startpage/SVQuickLinkSectionView.h"
#include "browser/startpage/WebsitesManager.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace browser {

// ---------------------------------------------------------------- utility button

void UtilityWebsiteButton::initWithFrame(const platform::Rect& frame) {
    // The inner button has to exist before the three setters at the end run, because they use
    // _button without a check. They give the default look with background, border and rounded
    // corners, which loadWebsiteButtons then overrides from each entry's flags.
    platform::View::initWithFrame(frame);
    _button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _button->setFrame(bounds());
    _button->addTarget(
        this, [this](platform::Control&, platform::Event*) { onClick(); },
        platform::ControlEventTouchUpInside);
    addSubview(_button);
    setBgHidden(false);
    setBorderHidden(false);
    setCornerHidden(false);
}

// The check covers a layout pass that comes before initWithFrame has made the inner button.
void UtilityWebsiteButton::layoutSubviews() {
    platform::View::layoutSubviews();
    if (_button) _button->setFrame(bounds());
}

// The background pointer stays empty when hidden is true, when there is no resource folder or when
// the image cannot be loaded, and it is handed to the button in each of these cases, so a call
// always replaces the earlier background.
void UtilityWebsiteButton::setBgHidden(bool hidden) {
    _bgHidden = hidden;
    std::shared_ptr<platform::Image> background;
    if (!hidden) {
        std::string folder = UtilityWebsiteManager::sharedInstance()->resourcePath();
        if (!folder.empty())
            if (auto image = platform::Image::imageWithContentsOfFile(folder + "/utility_button_bg.png"))
                background = image->stretchableImage(25, 33);
    }
    _button->setBackgroundImage(background, platform::ControlStateNormal);
}

void UtilityWebsiteButton::setBorderHidden(bool hidden) {
    _borderHidden = hidden;
    auto layer = _button->layerPointer();
    layer->setBorderWidth(hidden ? 0 : 1);
    if (!hidden) layer->setBorderColor(platform::Color::lightGrayColor());
}

// Clipping goes together with the radius: without it the background and logo images would still be
// drawn into the rounded corners.
void UtilityWebsiteButton::setCornerHidden(bool hidden) {
    _cornerHidden = hidden;
    _button->layerPointer()->setCornerRadius(hidden ? 0 : 5);
    _button->setClipsToBounds(!hidden);
}

// Hides the whole view, not just the inner button. The grid still counts a hidden button and keeps
// its cell empty, so the buttons after it do not move up.
void UtilityWebsiteButton::setButtonHidden(bool hidden) {
    _buttonHidden = hidden;
    setHidden(hidden);
}

void UtilityWebsiteButton::setImage(std::shared_ptr<platform::Image> image, unsigned state) {
    _button->setImage(std::move(image), state);
}

// The tag is the entry's index in the data array, set by loadWebsiteButtons. The tap is counted
// before the address is parsed, so it is counted even when no link results and nothing opens.
void UtilityWebsiteButton::onClick() {
    ModuleOperationStatistics::getInstance()->operationStatistics(9, 0, static_cast<int>(tag()));
    if (auto link = LMNSURL::URLWithString(url)) {
        link->setSource(4);
        LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*link, true);
    }
}

// ---------------------------------------------------------------- utility grid

void UtilityWebsiteView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    loadWebsiteButtons();
}

// Appends to _buttons without emptying it first, so a second call on the same view would add the
// whole set again. Without a data array the grid stays empty and suggestHeight gives 0.
void UtilityWebsiteView::loadWebsiteButtons() {
    auto manager = UtilityWebsiteManager::sharedInstance();
    auto entries = manager->getWebsitesDataArray();
    if (!entries) return;
    std::string folder = manager->resourcePath();
    bool doubled = platform::Screen::mainScreen() && platform::Screen::mainScreen()->scale() == 2;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const platform::Value& entry = entries->at(i);
        // A missing key or a value of another type reads as an empty string.
        auto text = [&entry](const char* key) {
            const platform::Value* v = entry.find(key);
            return v && v->isString() ? *v->string() : std::string();
        };
        // A missing flag reads as false, so an entry that says nothing about its look gets border,
        // corners and background and is visible.
        auto flag = [&entry](const char* key) {
            const platform::Value* v = entry.find(key);
            return v && v->boolValue();
        };
        auto button = platform::View::make<UtilityWebsiteButton>();
        button->setTag(static_cast<long>(i));
        button->title = text("title");
        button->url = text("url");
        button->setBorderHidden(flag("borderHidden"));
        button->setCornerHidden(flag("cornerHidden"));
        button->setBgHidden(flag("bgHidden"));
        button->setButtonHidden(flag("buttonHidden"));
        std::string logo = text("logo");
        // An entry whose logo file is not found still becomes a button, which keeps tags and grid
        // positions in step with the data array.
        if (std::string path = WebsitesManager::fileInFolder(folder, logo); !path.empty()) {
            if (doubled)
                for (auto at = path.find(".png"); at != std::string::npos; at = path.find(".png", at + 7))
                    path.replace(at, 4, "@2x.png");
            button->setImage(platform::Image::imageWithContentsOfFile(path), platform::ControlStateNormal);
        }
        _buttons.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

// The empty case must return first, since size() - 1 would wrap around on an unsigned zero. The
// division drops the remainder: 5 buttons give 70 + 90 * 0 = 70, 6 give 160 and 11 give 250.
double UtilityWebsiteView::suggestHeight() const {
    if (_buttons.empty()) return 0;
    return 70 + 90 * static_cast<double>((_buttons.size() - 1) / 5);
}

// Five cells share the width left after four gaps of 20. At width 690, w is 122 and s is 142, so
// the cells start at 0, 142, 284, 426 and 568; after the fifth, 568 + 142 = 710 passes 690 and a
// new row begins 90 lower. From a width of 85 up this always gives five columns, as suggestHeight
// assumes.
void UtilityWebsiteView::layoutSubviews() {
    platform::View::layoutSubviews();
    if (_buttons.empty()) return;
    double width = bounds().width();
    double w = std::trunc((width - 80) / 5), s = w + 20;
    double x = 0, y = 0;
    for (const auto& button : _buttons) {
        button->setFrame(platform::Rect(x, y, w, 70));
        if (x + s >= width) {
            x = 0;
            y += 90;
        } else {
            x += s;
        }
    }
}

// ---------------------------------------------------------------- page

void WebsitesView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _scrollView = platform::ScrollView::create();
    _scrollView->setShowsVerticalScrollIndicator(false);
    _topView = platform::View::make<UtilityWebsiteView>();
    _bottomView = platform::View::make<SVQuickLinkSectionGroupView>();
    auto sections = SVQuickLinkSectionManager::sharedInstance();
    // Runs before the sections are read, so that the view gets them as they stand after the
    // upgrade.
    sections->upgrade();
    _bottomView->setQuickLinkSections(sections->quickLinkSections());
    addSubview(_scrollView);
    _scrollView->addSubview(_topView);
    // Must stay the last step: layoutSubviews takes a superview on _bottomView as the sign that
    // the other views exist and are attached.
    _scrollView->addSubview(_bottomView);
}

void WebsitesView::layoutSubviews() {
    platform::View::layoutSubviews();
    if (!_bottomView || !_bottomView->superview()) return;  // still being built
    _scrollView->setFrame(platform::Rect(platform::Point(), bounds().size));
    double w = _scrollView->frame().width();
    // Wider than high gives the larger side margin; a square page counts as upright.
    double margin = bounds().width() > bounds().height() ? 99 : 39;
    // The grid is placed first because its lower edge positions the sections. With six buttons it
    // is 160 high and ends at 185, so the sections start at 207.
    _topView->setFrame(platform::Rect(margin, 25, w - 2 * margin, _topView->suggestHeight()));
    _bottomView->setFrame(platform::Rect(margin, _topView->frame().maxY() + 22, w - 2 * margin,
                                         _bottomView->suggestViewHeight()));
    _scrollView->setContentSize(platform::Size(w, _bottomView->frame().maxY()));
}

void WebsitesView::scrollToTop() { _scrollView->setContentOffset(platform::Point(0, 0), true); }

// The target offset shows the last screenful: content 1500 high in a frame of 1000 scrolls to 500.
void WebsitesView::scrollToBottom() {
    _scrollView->setContentOffset(
        platform::Point(0, _scrollView->contentSize().height - _scrollView->frame().height()), true);
}

// Keeps the horizontal offset and jumps without animation, unlike the two methods above.
void WebsitesView::scrollTo(double offset) {
    _scrollView->setContentOffset(platform::Point(_scrollView->contentOffset().x, offset), false);
}

// This getter and the two below give zero values as long as the scroll view has not been made.
platform::Size WebsitesView::scrollViewContentSize() const {
    return _scrollView ? _scrollView->contentSize() : platform::Size();
}
platform::Point WebsitesView::scrollViewContentOffset() const {
    return _scrollView ? _scrollView->contentOffset() : platform::Point();
}
platform::Rect WebsitesView::scrollViewFrame() const {
    return _scrollView ? _scrollView->frame() : platform::Rect();
}

}  // namespace browser
