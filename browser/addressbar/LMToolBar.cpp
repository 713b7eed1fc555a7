/*
 * Builds the browser's top bar and moves it between showing a page address and editing one. Items
 * are sorted by tag and split at the style 1 item into a left and a right run; layoutSubviews
 * gives the address bar the width that remains between them. The text field's delegate calls drive
 * editing: the start saves frames, puts up a cover button, opens the suggestion list and slides
 * the go button in, and the end animates back to the saved frames. Button and notification
 * handlers hold the bar weakly and call its action methods, which forward to the visible page, the
 * address bar or a popover.
 */
#include "browser/addressbar/LMToolBar.h"

#include <algorithm>
#include <cmath>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/webvideo/LMToolBarVideoDownloadItem.h"
#include "browser/webvideo/LMWebVideoDownloadViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

// The first and last arguments are fixed, so only the control number varies: back passes 1,
// forward 2 and the video list 16.
void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(2, control, 0); }

std::shared_ptr<LMWeb> visibleWeb() { return LMWebHost::sharedInstance()->visibleWeb(); }

// An item's laid-out width: its own, else its image's (image items) or its size's (custom views).
double itemWidth(const LMToolBarItem& item) {
    // A width set on the item wins over the picture. With width 0, a style 0 item whose image is
    // 30 wide takes 30, and one without an image takes its size, which makeImageItem sets to 44 by
    // 44 for that case.
    if (item.width() != 0) return item.width();
    if (item.style() == 0) return item.image() ? item.image()->size().width : item.size().width;
    return item.size().width;
}

double itemHeight(const LMToolBarItem& item) {
    // Height has no override like width(), so a style 0 item with an image always takes the
    // image's height.
    if (item.style() == 0 && item.image()) return item.image()->size().height;
    return item.size().height;
}

}  // namespace

// ---------------------------------------------------------------- items

std::shared_ptr<LMToolBarItem> LMToolBarItem::initWithStyle(int style, std::shared_ptr<platform::Image> image,
                                                            std::function<void()> action) {
    auto item = std::make_shared<LMToolBarItem>();
    item->_style = style;
    item->_image = image;
    item->_size = image ? image->size() : platform::Size{0, 0};
    // Style 1 leaves before a button is made; view() is then null and layout treats the item
    // purely as the split between the two runs.
    if (style == 1) return item;
    item->_button = platform::Button::create(platform::Rect(0, 0, item->_size.width, item->_size.height));
    item->_button->setImage(std::move(image), platform::ControlStateNormal);
    // A null action leaves the button without a target. makeImageItem relies on this and adds its
    // own target, which also passes on the tapped view.
    if (action)
        item->_button->addTarget(
            nullptr, [action](platform::Control&, platform::Event*) { action(); },
            platform::ControlEventTouchUpInside);
    return item;
}

std::shared_ptr<LMToolBarItem> LMToolBarItem::initWithStyle(int style,
                                                            std::shared_ptr<platform::View> customView) {
    auto item = std::make_shared<LMToolBarItem>();
    item->_style = style;
    // The size is copied from the frame once, so resizing the view later does not change the width
    // and height the bar lays out. A null view leaves the size at 0 by 0.
    if (customView) item->_size = customView->frame().size;
    item->_customView = std::move(customView);
    return item;
}

void LMToolBarItem::setEnabled(bool enabled) {
    // The flag is kept for every style, but only an image item has a button to pass it to; a
    // custom view is not touched.
    _enabled = enabled;
    if (_button) _button->setEnabled(enabled);
}

void LMToolBarItem::setPressedImage(std::shared_ptr<platform::Image> image) {
    _pressedImage = image;
    if (_button) _button->setImage(std::move(image), platform::ControlStateHighlighted);
}

void LMToolBarItem::setDisabledImage(std::shared_ptr<platform::Image> image) {
    _disabledImage = image;
    if (_button) _button->setImage(std::move(image), platform::ControlStateDisabled);
}

void LMToolBarItem::setCustomView(int style, std::shared_ptr<platform::View> customView) {
    _style = style;
    // Read the frame before the pointer is moved away on the next line. A null view keeps the size
    // the item had before.
    if (customView) _size = customView->frame().size;
    _customView = std::move(customView);
}

std::shared_ptr<platform::View> LMToolBarItem::view() const {
    // The style decides, not which pointer is set: a style 0 item never shows its custom view.
    if (_style == 0) return _button;
    if (_style == 2) return _customView;
    return nullptr;
}

// ---------------------------------------------------------------- bar

LMToolBar::~LMToolBar() {
    // The text observer was registered with this bar as its owner, which is how it is found and
    // dropped here. The action sheet is shared through actionSheet() and may outlive the bar, so
    // its delegate is cleared as well.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_actionSheet) _actionSheet->setDelegate({});
}

std::shared_ptr<LMToolBarItem> LMToolBar::makeImageItem(
    long tag, const char* normal, const char* pressed, const char* disabled,
    std::function<void(const std::shared_ptr<platform::View>&)> action) {
    // The package's older tool bar pictures stand in where the bar's own are missing.
    auto named = [](const char* name, const char* fallback) {
        // Yields null when neither picture exists, or when the first is missing and no fallback
        // was given.
        auto image = platform::Image::imageNamed(name);
        return image || !fallback ? image : platform::Image::imageNamed(fallback);
    };
    // Only tags 0 and 100 have older pictures. Tag 0 gives "toolbar_back.png" and
    // "toolbar_back_pressed.png"; the disabled picture has no fallback for any tag.
    const char* older = tag == 0 ? "toolbar_back" : tag == 100 ? "toolbar_forward" : nullptr;
    // Named strings, because the c_str() pointers handed to the lookups below must stay valid
    // until those calls are done.
    std::string olderNormal = older ? std::string(older) + ".png" : "",
                olderPressed = older ? std::string(older) + "_pressed.png" : "";
    auto item =
        LMToolBarItem::initWithStyle(0, named(normal, older ? olderNormal.c_str() : nullptr), nullptr);
    item->setTag(tag);
    item->setPressedImage(named(pressed, older ? olderPressed.c_str() : nullptr));
    item->setDisabledImage(platform::Image::imageNamed(disabled));
    // Stands in for a missing image so the button can still be seen and tapped.
    if (!item->image()) {
        item->setSize({44, 44});
        item->button()->setTitle(tag == 400 ? "\u2022\u2022\u2022" : "", platform::ControlStateNormal);
        item->button()->setTitleColor(platform::Color::darkGrayColor(), platform::ControlStateNormal);
    }
    // The action receives the tapped view, not just the event, because settings() needs its frame
    // and superview to place a popover.
    item->button()->addTarget(
        this, [action](platform::Control& sender, platform::Event*) { action(sender.sharedView()); },
        platform::ControlEventTouchUpInside);
    return item;
}

void LMToolBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
    auto self = std::static_pointer_cast<LMToolBar>(sharedView());
    // The bar owns its buttons and they own these handlers. A strong pointer inside a handler
    // would close that circle and the bar would never be destroyed, so each handler locks the weak
    // one and does nothing once the bar is gone.
    std::weak_ptr<LMToolBar> weak = self;
    _actionSheet = WWActionSheet::create();
    _backgroundImage = platform::ImageView::create(bounds());
    if (auto image = platform::Image::imageNamed("bg_toolbar.png"))
        _backgroundImage->setImage(image->stretchableImage(4, 0));
    addSubview(_backgroundImage);

    _addressBar = LMAddressBar::create(platform::Rect(0, 0, 300, 32));
    _addressBar->setTextFieldDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self));
    addSubview(_addressBar);
    LMViewHost::sharedInstance()->setAddressBar(_addressBar);

    _backItem = makeImageItem(0, "button_nav_backforward.png", "button_nav_backforward_pressed.png",
                              "button_nav_backforward_disable.png", [weak](const auto&) {
                                  if (auto s = weak.lock()) s->back();
                              });
    _forwardItem = makeImageItem(100, "button_nav_forward.png", "button_nav_forward_pressed.png",
                                 "button_nav_forward_disable.png", [weak](const auto&) {
                                     if (auto s = weak.lock()) s->forward();
                                 });
    // Tag 200 sorts the space after back (0) and forward (100) and before the video list (350) and
    // more (400). An added item joins the left run with a tag below 200 and the right run with one
    // above.
    _spaceItem = LMToolBarItem::initWithStyle(1, nullptr, nullptr);
    _spaceItem->setTag(200);
    _moreItem = makeImageItem(400, "button_more.png", "button_more_pressed.png", "button_more_disable.png",
                              [weak](const std::shared_ptr<platform::View>& sender) {
                                  if (auto s = weak.lock()) s->settings(sender);
                              });
    std::shared_ptr<LMToolBarItem> downloadItem = LMToolBarVideoDownloadItem::createBarVideoDownloadItemWithTarget(
        this,
        [weak](platform::Control& sender) {
            if (auto s = weak.lock()) s->showVideoList(sender.sharedView());
        },
        platform::ControlEventTouchUpInside);
    // The factory may give no item; the bar is then built without tag 350 and downloadItem()
    // returns null.
    if (downloadItem) {
        downloadItem->setTag(350);
        downloadItem->setPressedImage(platform::Image::imageNamed("download_pressed.png"));
        downloadItem->setDisabledImage(platform::Image::imageNamed("download_disable.png"));
        std::vector<std::shared_ptr<LMToolBarItem>> items{_backItem, _forwardItem, _spaceItem, downloadItem,
                                                          _moreItem};
        setItems(std::move(items));
    } else {
        setItems({_backItem, _forwardItem, _spaceItem, _moreItem});
    }

    _goButton = platform::Button::create(platform::Rect(0, 0, 80, 30));
    if (auto image = platform::Image::imageNamed("button_nav_go.png"))
        _goButton->setBackgroundImage(image->stretchableImage(9, 0), platform::ControlStateNormal);
    else
        _goButton->setBackgroundColor(platform::Color::rgb255(235, 238, 242));
    _goButton->setTitle(platform::Bundle::mainBundle()->localizedStringForKey("Go"),
                        platform::ControlStateNormal);
    _goButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    _goButton->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(17));
    // Invisible until editing starts; textFieldShouldBeginEditing fades it in and
    // textFieldShouldEndEditing fades it out.
    _goButton->setAlpha(0);
    _goButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->goTo();
        },
        platform::ControlEventTouchUpInside);
    addSubview(_goButton);

    _addressBar->favButton()->addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            if (auto s = weak.lock()) s->onFav(sender.sharedView());
        },
        platform::ControlEventTouchUpInside);

    // Limited to this bar's own text field, so typing in other fields does not reach the list. The
    // list is created at the first edit, hence the null test inside.
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::TextFieldTextDidChangeNotification, _addressBar->textField().get(),
        [weak](const platform::Notification&) {
            auto s = weak.lock();
            if (s && s->_dropDownView) s->_dropDownView->setSearchKey(s->_addressBar->textField()->text());
        },
        this);
}

void LMToolBar::setItems(std::vector<std::shared_ptr<LMToolBarItem>> items) {
    // Compares pointers in order against the sorted list, so handing back what items() returned
    // does nothing, while the same items in another order run the whole exchange.
    if (items == _items) return;
    // Old views leave before the list is replaced; afterwards nothing here would still refer to
    // the dropped items, and their views would stay in the bar.
    for (const auto& item : _items)
        if (auto view = item->view()) view->removeFromSuperview();
    _items = std::move(items);
    // Stable, so items with equal tags keep the order in which the caller gave them.
    std::stable_sort(_items.begin(), _items.end(),
                     [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
    for (const auto& item : _items)
        if (auto view = item->view()) addSubview(view);
    if (_addressBar) bringSubviewToFront(_addressBar.get());
    setNeedsLayout();
}

void LMToolBar::setFavMenuItems(std::vector<std::shared_ptr<LMFavMenuItem>> items) {
    _favMenuItems = std::move(items);
    // This order is also the order of the sheet's buttons in onFav, and
    // wwActionSheetClickedButtonAtIndex uses the tapped index directly on this vector.
    std::stable_sort(_favMenuItems.begin(), _favMenuItems.end(),
                     [](const auto& a, const auto& b) { return a->tag < b->tag; });
}

void LMToolBar::setToolBarState(std::uint32_t state) {
    _toolBarState = state;
    // Each bit is tested on its own. State 5 (binary 101) enables back through bit 0, disables
    // forward because bit 1 is clear, and reaches the address bar whole, with the refresh bit
    // still set.
    _backItem->setEnabled(state & LMWebPageCanBackward);
    _forwardItem->setEnabled(state & LMWebPageCanForward);
    _addressBar->setWebPageState(state);
    auto web = visibleWeb();
    // Sent after the buttons are updated because the payload reads their enabled state: state 5
    // gives canBackward "1" and canForward "0" as strings. isBlank is a boolean and is false when
    // no page is visible.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        LMluginBackAndForwardChangedEnabledNotification, this,
        platform::Value::dictionary(
            {{"canBackward", platform::Value(_backItem->button()->isEnabled() ? "1" : "0")},
             {"canForward", platform::Value(_forwardItem->button()->isEnabled() ? "1" : "0")},
             {"isBlank", platform::Value(web && web->isBlank())}}));
}

// ---------------------------------------------------------------- actions

std::shared_ptr<LMToolBarItem> LMToolBar::downloadItem() const {
    // Searched at each call instead of kept in a field, so the answer follows whatever setItems
    // installed last.
    for (const auto& item : _items)
        if (item->tag() == 350) return item;
    return nullptr;
}

void LMToolBar::showVideoList(const std::shared_ptr<platform::View>& sender) {
    count(16);
    if (!sender) return;
    // A frame is expressed in the superview's coordinates, so the popover call gets the sender's
    // frame together with its superview.
    auto navigation = platform::NavigationController::create(
        LMWebVideoDownloadViewController::initWithStyle(platform::TableViewStyle::Plain));
    LMSettingGridViewManager::sharedInstance()->popoverViewController(navigation, sender->frame(),
                                                                      sender->superview());
}

void LMToolBar::back() {
    count(1);
    if (auto web = visibleWeb()) web->back();
}

void LMToolBar::forward() {
    count(2);
    if (auto web = visibleWeb()) web->forward();
}

void LMToolBar::settings(const std::shared_ptr<platform::View>& sender) {
    if (!sender) return;
    auto anchor = sender->superview();
    LMSettingGridViewManager::sharedInstance()->popoverFromRect(sender->frame(),
                                                                anchor ? anchor->sharedView() : nullptr);
}

void LMToolBar::goTo() {
    // Same order as when a suggestion row is chosen: the cover goes first, then the input is
    // confirmed. The go button passes 1 to confirmInputAndGo, a suggestion row passes 0.
    LMViewController::sharedInstance()->removeCoverButton();
    _addressBar->confirmInputAndGo(1);
}

void LMToolBar::onFav(const std::shared_ptr<platform::View>& sender) {
    // The sheet is refilled at each opening, so entries set since the last one appear and button
    // positions match the indexes of _favMenuItems.
    _actionSheet->doClean();
    for (const auto& entry : _favMenuItems) _actionSheet->addButtonWithTitle(entry->title, entry->image);
    // Set at each opening because wwActionSheetDidDismissed clears it.
    _actionSheet->setDelegate(
        std::static_pointer_cast<WWActionSheetDelegate>(std::static_pointer_cast<LMToolBar>(sharedView())));
    if (sender) _actionSheet->showFromView(*sender, true);
}

void LMToolBar::onCoverButtonTapped() {
    // A tap outside the field ends editing without confirming the input. Resigning leads to
    // textFieldShouldEndEditing, which puts the saved frames back.
    LMViewController::sharedInstance()->removeCoverButton();
    _addressBar->textField()->resignFirstResponder();
}

void LMToolBar::wwActionSheetClickedButtonAtIndex(WWActionSheet&, int index) {
    // With three entries the valid indexes are 0 to 2. The negative test must come first, since
    // the cast would turn -1 into a huge unsigned number.
    if (index < 0 || static_cast<std::size_t>(index) >= _favMenuItems.size()) return;
    auto entry = _favMenuItems[static_cast<std::size_t>(index)];
    if (!entry->action) return;
    auto self = std::static_pointer_cast<LMToolBar>(sharedView());
    // Entry and bar are captured as strong pointers, so both survive until the block has run even
    // if setFavMenuItems replaces the list in between.
    platform::performOnMainThread([entry, self] { entry->action(*self); }, true);
}

void LMToolBar::wwActionSheetDidDismissed(WWActionSheet& sheet) {
    sheet.setDelegate({});
    _actionSheet->doClean();
}

// ---------------------------------------------------------------- suggestion list

void LMToolBar::dropDownViewOpenURL(LMAddressBarDropDownView&, const std::optional<platform::URL>& url) {
    // A chosen row ends the editing as the go button does: the cover goes with it, or it would stay over
    // the page and swallow the next tap.
    LMViewController::sharedInstance()->removeCoverButton();
    // A missing URL clears the field, and the empty text is still confirmed.
    _addressBar->textField()->setText(url ? url->absoluteString() : std::string());
    _addressBar->confirmInputAndGo(0);
}

void LMToolBar::dropDownViewDidSelectText(LMAddressBarDropDownView&, const std::optional<std::string>& text) {
    // Only fills in the text: the cover stays and nothing is confirmed, so the user can go on
    // editing.
    _addressBar->textField()->setText(text.value_or(""));
}

// ---------------------------------------------------------------- editing

platform::Rect LMToolBar::collapsedDropDownFrame() const {
    platform::Rect drop = _addressBar->dropDownRect();
    auto mainView = LMViewController::sharedInstance()->mainView();
    // Starts one point above the lower edge so that list and address bar overlap slightly: a
    // rectangle at y 0 with height 32 gives 31. Without a main view the point stays in the address
    // bar's coordinates.
    platform::Point origin{drop.x(), drop.y() + drop.height() - 1};
    if (mainView) origin = _addressBar->convertPointToView(origin, mainView.get());
    return platform::Rect(origin.x, origin.y, drop.width(), 0);
}

void LMToolBar::setRightRunAlpha(double alpha) {
    // Walks back from the last item and stops at the space. With tags 0, 100, 200, 350 and 400 it
    // changes 400 and 350 and leaves back and forward visible.
    for (auto it = _items.rbegin(); it != _items.rend() && (*it)->style() != 1; ++it)
        if (auto view = (*it)->view()) view->setAlpha(alpha);
}

bool LMToolBar::textFieldShouldBeginEditing(platform::TextField& field) {
    // Saved before the animation below moves both views; textFieldShouldEndEditing returns to
    // these frames.
    _viewFrames.addressBarFrame = _addressBar->frame();
    _viewFrames.goButtonFrame = _goButton->frame();
    auto controller = LMViewController::sharedInstance();
    auto mainView = controller->mainView();
    auto self = std::static_pointer_cast<LMToolBar>(sharedView());
    std::weak_ptr<LMToolBar> weak = self;
    // Created at the first edit and then reused; between edits it stays around with alpha 0.
    if (!_dropDownView) {
        _dropDownView = LMAddressBarDropDownView::create(collapsedDropDownFrame());
        _dropDownView->setDelegate(std::static_pointer_cast<LMAddressBarDropDownViewDelegate>(self));
        _dropDownView->setAlpha(0);
        _viewFrames.dropDownFrame = _dropDownView->frame();
    }
    auto cover = controller->coverAllWithButton();
    cover->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->onCoverButtonTapped();
        },
        platform::ControlEventTouchDown);
    if (mainView) mainView->addSubview(_dropDownView);
    // Fills the list from the text already in the field, since the change notification comes only
    // once the user types.
    _dropDownView->setSearchKey(field.text());

    double w = bounds().width();
    platform::ViewAnimation::animateWithDuration(
        kAnimationDuration,
        [weak, w] {
            auto s = weak.lock();
            if (!s) return;
            platform::Rect bar = s->_addressBar->frame();
            // The bar grows up to the go button. With w 1024 and the bar at x 100 its width
            // becomes 844, so it ends at 944, exactly where the 80 wide button starts.
            s->_addressBar->setFrame(platform::Rect(bar.x(), bar.y(), w - 80 - bar.x(), bar.height()));
            // Worked out after the bar has its new width, because the list takes its position and
            // width from the bar's drop-down rectangle.
            platform::Rect start = s->collapsedDropDownFrame();
            s->_dropDownView->setFrame(platform::Rect(start.x(), start.y(), start.width(), kDropDownHeight));
            s->_dropDownView->setAlpha(1);
            platform::Rect go = s->_goButton->frame();
            s->_goButton->setFrame(platform::Rect(w - 80, go.y(), go.width(), go.height()));
            s->_goButton->setAlpha(1);
            // The widened bar and the go button now take up the right run's place, so its items
            // fade out.
            s->setRightRunAlpha(0);
        },
        [weak](bool) {
            if (auto s = weak.lock()) s->setNeedsLayout();
        });
    return true;
}

bool LMToolBar::textFieldShouldEndEditing(platform::TextField&) {
    std::weak_ptr<LMToolBar> weak = std::static_pointer_cast<LMToolBar>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        kAnimationDuration,
        [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->_addressBar->setFrame(s->_viewFrames.addressBarFrame);
            s->_goButton->setFrame(s->_viewFrames.goButtonFrame);
            s->_goButton->setAlpha(0);
            if (s->_dropDownView) {
                // Alpha goes to 0 before layoutIfNeeded below, because layoutSubviews stretches a
                // list with alpha above 0 back to its full height. The collapsed frame likewise
                // needs the address bar's restored frame, set just above.
                s->_dropDownView->setAlpha(0);
                s->_dropDownView->setFrame(s->collapsedDropDownFrame());
            }
            s->layoutIfNeeded();
            s->setRightRunAlpha(1);
        },
        [weak](bool) {
            if (auto s = weak.lock()) s->setNeedsLayout();
        });
    _addressBar->setWebPageState(_toolBarState);
    return true;
}

bool LMToolBar::textFieldShouldReturn(platform::TextField&) {
    // Takes down the cover as the go button does, but confirms nothing itself; returning true lets
    // the field go on handling the key.
    LMViewController::sharedInstance()->removeCoverButton();
    return true;
}

// ---------------------------------------------------------------- layout

void LMToolBar::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    _backgroundImage->setFrame(bounds());
    auto place = [h](const LMToolBarItem& item, double x) {
        auto view = item.view();
        if (!view) return;
        double width = itemWidth(item), height = itemHeight(item);
        // Rounded down to whole points: a 30 high item in a 45 high bar gets y 7, not 7.5.
        double y = std::floor((h - height) / 2);
        if (item.style() == 2 && item.tag() == 350) y -= 2;
        view->setFrame(platform::Rect(x, y, width, height));
    };
    // The left run starts at the edge with gaps of 5: two items 40 wide sit at 0 and 45 and leave
    // left at 90. Both loops rely on a style 1 item to stop; without one each would place the
    // whole list.
    double left = 0;
    for (const auto& item : _items) {
        if (item->style() == 1) break;
        place(*item, left);
        left += itemWidth(*item) + 5;
    }
    // The right run is placed from the outside in, so the highest tag ends up rightmost. With w
    // 320 a 44 wide last item sits at 271 and right becomes 266; with left at 90 the address bar
    // is 176 wide.
    double right = w - 5;
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        if ((*it)->style() == 1) break;
        double width = itemWidth(**it);
        place(**it, right - width);
        right -= width + 5;
    }
    _addressBar->setFrame(platform::Rect(left, std::floor((h - 32) / 2) + 1, right - left, 32));
    // Parked just past the right edge, from where the editing animation slides it in.
    _goButton->setFrame(platform::Rect(w, std::floor((h - 30) / 2), 80, 30));
    // Saved before the editing adjustment below, so a bar resized while editing still returns to
    // frames that fit its new width.
    _viewFrames.addressBarFrame = _addressBar->frame();
    _viewFrames.goButtonFrame = _goButton->frame();
    if (_addressBar->mode() == 1) {
        platform::Rect bar = _addressBar->frame();
        // While editing, 10 points stay free on both sides of the go button. With w 1024 and the
        // bar at x 100 the width is 824, ending at 924; the button covers 934 to 1014.
        _addressBar->setFrame(platform::Rect(bar.x(), bar.y(), w - 80 - bar.x() - 20, bar.height()));
        platform::Rect go = _goButton->frame();
        _goButton->setFrame(platform::Rect(w - 90, go.y(), go.width(), go.height()));
    }
    // Adjusts only a visible list; a collapsed one keeps its zero height until the next edit. The
    // width is read now because the address bar has just received its final frame.
    if (_dropDownView && _dropDownView->alpha() > 0) {
        platform::Rect drop = _dropDownView->frame();
        _dropDownView->setFrame(
            platform::Rect(drop.x(), drop.y(), _addressBar->dropDownRect().width(), kDropDownHeight));
    }
    auto controller = LMViewController::sharedInstance();
    if (auto cover = controller->currentLMCoverButton()) {
        // Done last since it depends on the final frames. The two rectangles start in different
        // coordinates, the drop-down's in the address bar and the go button's in this view, so
        // each is converted to the cover from its own view.
        platform::Rect drop = _addressBar->dropDownRect();
        platform::Point dropOrigin = _addressBar->convertPointToView({drop.x(), drop.y()}, cover.get());
        platform::Point goOrigin =
            convertPointToView({_goButton->frame().x(), _goButton->frame().y()}, cover.get());
        cover->setHoleRects(
            {platform::stringFromRect(
                 platform::Rect(dropOrigin.x, dropOrigin.y, drop.width(), drop.height())),
             platform::stringFromRect(platform::Rect(goOrigin.x, goOrigin.y, _goButton->frame().width(),
                                                     _goButton->frame().height()))});
    }
}

}  // namespace browser
