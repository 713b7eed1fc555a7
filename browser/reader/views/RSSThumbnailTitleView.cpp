/*
 * Lays out a channel's title bar and runs its two actions: opening the subscription popover and
 * adding the channel to the favourites. The title sets the button's width, which both the layout
 * and the popover's anchor use, while the key decides whether the add button shows and which
 * channel it adds. A layout pass closes an open popover, as does the dismiss_mySubscription
 * notification. One flag, _isShowToast, is shared by the add action and the cancel handler so that
 * a refused add is reported once.
 */
#include "browser/reader/views/RSSThumbnailTitleView.h"

#include "browser/reader/LMPluginReader.h"
#include "browser/reader/views/RSSMySubscriptionViewController.h"
#include "browser/shell/categories/ButtonHelper.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/Window.h"

namespace browser {
namespace {
std::shared_ptr<platform::Image> readerImage(const std::string& name) {
    return platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/" + name);
}

std::shared_ptr<platform::Image> stretched(const std::string& name) {
    auto image = readerImage(name);
    // A missing image stays null instead of being stretched.
    return image ? image->stretchableImage(5, 0) : nullptr;
}

// Looks the channel up afresh on each call, so callers see its present isSelected. The result is
// null when there is no catalogue, and callers test for that.
std::shared_ptr<ChannelData> channelWithKey(const std::string& key) {
    auto catalogue = StartViewDataCache::sharedCacheManager()->channelList(1);
    return catalogue ? catalogue->channelForKey(key) : nullptr;
}
}  // namespace

void RSSThumbnailTitleView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    // The width here is provisional; layoutSubviews fits the line to the bar.
    _line = platform::ImageView::create({0, 0, 1024, 3});
    _line->setImage(stretched("channel_topline.png"));
    _titleView = platform::View::create();
    _titleButton = platform::Button::create();
    _titleButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    _titleButton->titleLabel()->setFont(platform::Font::systemFontOfSize(32));
    _titleButton->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    _titleButton->setBackgroundColor(platform::Color::clearColor());
    _titleButton->setBackgroundImage(stretched("channel_name_pressed.png"),
                                     platform::ControlStateHighlighted);
    _titleButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { onShowMyChannel(); },
        platform::ControlEventTouchUpInside);
    auto mark = readerImage("channel_tip.png");
    _downImageView = platform::ImageView::create();
    _downImageView->setImage(mark);
    // The mark is a child of the button, so its frame is in the button's coordinates and it moves
    // with the button.
    _titleButton->addSubview(_downImageView);
    _titleView->addSubview(_titleButton);
    _addChannelButton = ButtonHelper::buttonWithImage(readerImage("addfavor_normal.png"),
                                                      readerImage("addfavor_pressed.png"));
    _addChannelButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { onAddChannel(); },
        platform::ControlEventTouchUpInside);
    _addChannelButton->setHidden(true);
    _titleView->addSubview(_addChannelButton);
    addSubview(_titleView);
    addSubview(_line);
    // The callback holds a plain this pointer. Registering with this as the owner lets the
    // destructor remove it, and without that a later notification would call into a destroyed
    // view.
    platform::NotificationCenter::defaultCenter()->addObserver(
        "dismiss_mySubscription", nullptr, [this](const platform::Notification&) { dismissPopover(); }, this);
}

RSSThumbnailTitleView::~RSSThumbnailTitleView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_popoverController) _popoverController->dismissPopoverAnimated(false);
}

void RSSThumbnailTitleView::setFrame(const platform::Rect& frame) {
    View::setFrame(frame);
    setNeedsLayout();
}

void RSSThumbnailTitleView::layoutSubviews() {
    const double W = frame().size.width, H = frame().size.height;
    // An open popover is anchored to a rectangle computed when it was shown, which may not fit the
    // new layout, so it is closed. The pressed look that onShowMyChannel left on the button is
    // cleared with it.
    if (_popoverController && _popoverController->isPopoverVisible()) {
        _popoverController->dismissPopoverAnimated(true);
        _popoverController.reset();
        _titleButton->setBackgroundImage(nullptr, platform::ControlStateNormal);
    }
    _line->setFrame({25, H - 3, W - 51, 3});
    _titleView->setFrame({0, 0, W, H - 3});
    // Until a title or a width has been set the button is 200 wide. On a bar 768 wide it then
    // starts at x = 284, and its mark at 172 inside it.
    if (_titleButtonWidth < 1) _titleButtonWidth = 200;
    _titleButton->setFrame({(W - _titleButtonWidth) / 2, 5, _titleButtonWidth, H - 3 - 10});
    _downImageView->setFrame({_titleButtonWidth - 28, H / 2 - 15, 14, 14});
    auto image = _addChannelButton->currentImage();
    const platform::Size size = image ? image->size() : platform::Size{};
    _addChannelButton->setFrame(
        {W - _addChannelButton->frame().size.width - 26, (H - size.height) / 2, size.width, size.height});
}

void RSSThumbnailTitleView::setChannelTitle(const std::string& title) {
    _channelTitle = title;
    _titleButton->setTitle(title, platform::ControlStateNormal);
    // The font must match the one given to the button's label, or the measured width is wrong. A
    // title 130 wide makes the button 200 wide: the centred text ends at 165 and the mark starts
    // at 172, which leaves a gap of 7.
    _titleButtonWidth = platform::sizeWithFont(title, platform::Font::systemFontOfSize(32)).width + 70;
    setNeedsLayout();
}

void RSSThumbnailTitleView::setChannelKey(const std::string& key) {
    _channelKey = key;
    auto channel = channelWithKey(key);
    // A key that finds no channel leaves the button visible, unless the key is "0".
    _addChannelButton->setHidden(key == "0" || (channel && channel->isSelected));
}

void RSSThumbnailTitleView::setIsShowLine(bool show) {
    if (!show) _line->setHidden(true);
}

// Makes a new list and popover on each tap, replacing the previous controller.
void RSSThumbnailTitleView::onShowMyChannel() {
    auto list = RSSMySubscriptionViewController::create();
    list->setCatalog(LMPluginReader::sharedInstance()->channelDatas());
    auto navigation = platform::NavigationController::create(list);
    list->setChannelTitle(_channelKey);
    _popoverController = platform::PopoverController::create(navigation);
    _popoverController->setDelegate(std::static_pointer_cast<RSSThumbnailTitleView>(sharedView()));
    // The list's height is known once its view has loaded; the popover is sized from it before it shows.
    list->view();
    // The height is the list's plus 50, capped at 550: a list of 300 gives 350, while 500 and 600
    // both give 550.
    const double height = list->popControllerHeight() > 500 ? 550 : list->popControllerHeight() + 50;
    _popoverController->setPopoverContentSize({285, height});
    const platform::Rect button = _titleButton->frame();
    // The anchor repeats the x that layoutSubviews gives the button. It can be used in this view's
    // coordinates because _titleView sits at the origin.
    _popoverController->presentPopoverFromRect(
        {(frame().size.width - _titleButtonWidth) / 2, 0, button.size.width, button.size.height},
        sharedView(), platform::PopoverArrowDirectionUp, true);
    // The pressed image is set for the normal state so that the button looks held down while the
    // popover is open. Each path that closes the popover while the bar lives on has to clear it
    // again.
    _titleButton->setBackgroundImage(stretched("channel_name_pressed.png"), platform::ControlStateNormal);
}

void RSSThumbnailTitleView::popoverControllerDidDismissPopover(platform::PopoverController&) {
    // _popoverController is kept here, so a non-null pointer does not mean that the popover is
    // open; layoutSubviews asks isPopoverVisible as well.
    _titleButton->setBackgroundImage(nullptr, platform::ControlStateNormal);
}

void RSSThumbnailTitleView::onAddChannel() {
    auto channel = channelWithKey(_channelKey);
    // The flag is cleared before doSelect so that handleChannelSelectionCanceled, if it is called
    // during the selection, can show the message and set the flag. The test further down then
    // finds it set and does not show the message twice.
    _isShowToast = false;
    if (channel) channel->doSelect();
    // Success is judged by reading isSelected again after doSelect. An unknown channel takes the
    // failure path.
    if (channel && channel->isSelected) {
        _addChannelButton->setHidden(true);
        showWindowMessage("addChannelSuccessed", 1, 2.0);
        return;
    }
    _addChannelButton->setHidden(false);
    if (!_isShowToast) {
        _isShowToast = true;
        showWindowMessage("exceed maximum favorite channel", 2, 0.5);
    }
}

// The flag starts as true, so a cancellation before the first add attempt shows nothing.
void RSSThumbnailTitleView::handleChannelSelectionCanceled() {
    if (_isShowToast) return;
    _isShowToast = true;
    showWindowMessage("exceed maximum favorite channel", 2, 0.5);
}

void RSSThumbnailTitleView::dismissPopover() {
    // The look is reset even when no popover exists, so the call can be repeated without harm.
    _titleButton->setBackgroundImage(nullptr, platform::ControlStateNormal);
    if (_popoverController) _popoverController->dismissPopoverAnimated(false);
    _popoverController.reset();
}

void RSSThumbnailTitleView::showWindowMessage(const std::string& key, long mode, double seconds) {
    // A bar that is not in a window falls back to the application's key window; with neither, the
    // message is dropped.
    auto shown = window();
    if (!shown) shown = platform::Application::sharedApplication()->keyWindow();
    if (!shown) return;
    UIWindowMessage::showMessage(*shown, platform::Bundle::mainBundle()->localizedStringForKey(key, ""), mode,
                                 seconds);
}

}  // namespace browser
