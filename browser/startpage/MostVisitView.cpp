/*
 * Shows the most-visited sites as a grid of tiles with labels and turns touches on them into host
 * calls. Lists arrive by notification and are filled in after a delay; a tile's tag is its index
 * in _mostVisitItems, which ties a touch to its entry. A long press stores the entry's address and
 * opens an action sheet, whose answer acts on that address. Removing a site also puts it on
 * _undoArray and brings up the top title view, and undo takes addresses back from the end of that
 * array.
 */
#include "browser/startpage/MostVisitView.h"

#include <cmath>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/startpage/MostVisitItemButton.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

constexpr int kModule = 10;

// Controls counted here are 0 for a tap on a tile, and from the sheet 4 for removing, 5 for
// opening and 3 for opening in the background.
void count(int control) {
    ModuleOperationStatistics::getInstance()->operationStatistics(kModule, control, 0);
}

// An address that does not parse gives an empty optional, and the callers then leave out the host
// call.
std::optional<LMNSURL> tileURL(const std::string& href) {
    auto url = LMNSURL::URLWithString(href);
    if (url) url->setSource(2);
    return url;
}

}  // namespace

MostVisitView::~MostVisitView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void MostVisitView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto self = std::static_pointer_cast<MostVisitView>(sharedView());
    // The handlers below are stored in subviews and in the notification centre; a strong pointer
    // in them would keep this view alive.
    std::weak_ptr<MostVisitView> weak = self;

    _topTitleView = platform::View::make<TopTitleView>();
    _topTitleView->setDelegate(std::weak_ptr<TopTitleViewDelegate>(self));
    _topTitleView->hide(false);
    addSubview(_topTitleView);

    for (int i = 0; i < kTileCount; ++i) {
        auto tile = platform::View::make<MostVisitItemButton>();
        tile->setTag(i);
        // A tile stays disabled until setMostVisitItems gives it an entry.
        tile->setEnabled(false);
        // Wraps a member function as a touch handler that does nothing once the view is gone. The
        // cast to MostVisitItemButton holds because the handlers are attached to tiles only.
        auto on = [weak](void (MostVisitView::*handler)(MostVisitItemButton&)) {
            return [weak, handler](platform::Control& control, platform::Event*) {
                if (auto me = weak.lock()) (me.get()->*handler)(static_cast<MostVisitItemButton&>(control));
            };
        };
        tile->addTarget(this, on(&MostVisitView::navigationMostUsedButtonPressDown),
                        platform::ControlEventTouchDown);
        tile->addTarget(this, on(&MostVisitView::navigationMostUsedButtonTouchUpInside),
                        platform::ControlEventTouchUpInside);
        tile->addTarget(this, on(&MostVisitView::navigationMostUsedButtonTouchUpOutside),
                        platform::ControlEventTouchUpOutside);
        tile->addTarget(this, on(&MostVisitView::navigationMostUsedButtonTouchUpCancel),
                        platform::ControlEventTouchCancel);
        tile->addGestureRecognizer(
            platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
                if (auto me = weak.lock())
                    me->handleLongPressMostVisited(static_cast<platform::LongPressGestureRecognizer&>(r));
            }));
        addSubview(tile);
        _buttons.push_back(tile);

        auto label = platform::Label::create();
        label->setBackgroundColor(platform::Color::clearColor());
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::systemFontOfSize(16));
        label->setTextColor(platform::Color::rgb255(50, 50, 50));
        addSubview(label);
        _labels.push_back(label);
    }
    // The tiles and labels were added after the title view and would otherwise lie above it.
    bringSubviewToFront(_topTitleView.get());
    setHidden(false);

    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPluginBridgeMostVisitItemsNotification, nullptr,
        [weak](const platform::Notification& n) {
            // A notification without a list is treated as an empty one, which puts the
            // placeholders back on the tiles.
            auto items = n.objectAs<std::vector<LMPluginMostVisitItem>>();
            if (auto me = weak.lock())
                me->onLMPluginBridgeMostVisitItemsNotification(items ? *items
                                                                     : std::vector<LMPluginMostVisitItem>{});
        },
        this);
}

void MostVisitView::layoutSubviews() {
    platform::View::layoutSubviews();
    // A layout pass may come before the loop in initWithFrame has made all tiles, and indexing
    // below needs the full set.
    if (_buttons.size() != kTileCount) return;  // still being built
    double w = bounds().width(), h = bounds().height();
    bool landscape = w > h;
    int perRow = landscape ? 4 : 2;
    double x0 = landscape ? 56 : 119, y0 = landscape ? 103 : 75, step = landscape ? 183 : 178;
    // The gap is what remains after the margins and the tiles, rounded down: in landscape 112 is
    // twice 56 and 860 is four times 215, in portrait 238 is twice 119 and 430 twice 215. A width
    // of 1024 in landscape gives 52 / 3, so 17; a width of 768 in portrait gives 100.
    double gap = landscape ? std::floor((w - 112 - 860) / 3) : std::floor(w - 238 - 430);
    for (int i = 0; i < kTileCount; ++i) {
        // In landscape at width 1024, tile 5 is in column 1 of row 1, so x is 56 + 232 = 288 and y
        // is 103 + 183 = 286.
        double x = x0 + (i % perRow) * (215 + gap), y = y0 + (i / perRow) * step;
        _buttons[i]->setFrame(platform::Rect(x, y, 215, 138));
        _labels[i]->setFrame(platform::Rect(x + 5, y + 143, 205, 20));
    }
    // The width leaves out twice the left offset, which centres the title view.
    _topTitleView->setFrame(landscape ? platform::Rect(227, 460, w - 454, 42)
                                      : platform::Rect(120, 780, w - 240, 42));
}

void MostVisitView::onLMPluginBridgeMostVisitItemsNotification(
    const std::vector<LMPluginMostVisitItem>& items) {
    std::weak_ptr<MostVisitView> weak = std::static_pointer_cast<MostVisitView>(sharedView());
    // The list is captured by value because the caller's reference need not outlive the delay.
    // Each list is applied in full, so when several are waiting the last one to run decides what
    // is shown.
    platform::RunLoop::main().postAfter(kFillDelay, [weak, items] {
        if (auto me = weak.lock()) me->setMostVisitItems(items);
    });
}

void MostVisitView::setMostVisitItems(std::vector<LMPluginMostVisitItem> items) {
    _mostVisitItems = std::move(items);
    auto bridge = LMPluginBridge::sharedInstance();
    for (int i = 0; i < kTileCount; ++i) {
        auto& tile = _buttons[i];
        // Tiles past the end of the list go back to the placeholder, so nothing of an earlier,
        // longer list stays visible.
        if (i >= static_cast<int>(_mostVisitItems.size())) {
            tile->mainImageView()->setImage(MostVisitItemButton::defaultMainImage());
            tile->logoView()->setHidden(true);
            _labels[i]->setText("");
            continue;
        }
        const LMPluginMostVisitItem& item = _mostVisitItems[i];
        std::shared_ptr<platform::Image> icon;
        // The icon stays null when the address does not parse; setting it anyway clears the icon
        // of the entry shown before.
        if (auto url = platform::URL::URLWithString(item.href)) icon = bridge->getFaviconImage(*url);
        tile->logoView()->setImage(icon);
        tile->logoView()->setHidden(false);
        // The image carried by the item comes first, then the file it names, then the blank
        // picture, so a missing or unreadable file still leaves something to show.
        std::shared_ptr<platform::Image> snapshot = item.image;
        if (!snapshot && !item.imageFilePath.empty())
            snapshot = platform::Image::imageWithContentsOfFile(item.imageFilePath);
        if (!snapshot)
            snapshot = platform::Image::imageNamed(
                "StartViewResources.bundle/Images/MostVisit_related/bg_blank_dial.png");
        tile->mainImageView()->setImage(snapshot);
        tile->setNeedsLayout();
        _labels[i]->setText(item.title.empty() ? item.href : item.title);
        tile->setEnabled(true);
    }
}

void MostVisitView::navigationMostUsedButtonPressDown(MostVisitItemButton& tile) { tile.willBeHighlighted(); }

void MostVisitView::navigationMostUsedButtonTouchUpInside(MostVisitItemButton& tile) {
    // Counted before the entry is looked up, so a tap that opens nothing is counted as well.
    count(0);
    // A tile enabled by a longer list can be tapped after a shorter one arrived, so its tag has to
    // be checked against the current list.
    if (tile.tag() < static_cast<long>(_mostVisitItems.size()))
        if (auto url = tileURL(_mostVisitItems[tile.tag()].href))
            LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*url, true);
    tile.didBeNormal();
}

void MostVisitView::navigationMostUsedButtonTouchUpOutside(MostVisitItemButton& tile) { tile.didBeNormal(); }

void MostVisitView::navigationMostUsedButtonTouchUpCancel(MostVisitItemButton& tile) { tile.didBeNormal(); }

void MostVisitView::handleLongPressMostVisited(platform::LongPressGestureRecognizer& recognizer) {
    auto tile = std::dynamic_pointer_cast<MostVisitItemButton>(
        recognizer.view() ? recognizer.view()->sharedView() : nullptr);
    if (!tile) return;
    // Done before the state check, so the press overlay goes away whatever state the recognizer
    // reports.
    tile->didBeNormal();
    // A long press also reports moves and its end; without this check each of them would open
    // another sheet.
    if (recognizer.state() != platform::GestureRecognizerState::Began) return;
    if (tile->tag() >= static_cast<long>(_mostVisitItems.size())) return;
    // The address is kept rather than the index, because a new list may replace the entries while
    // the sheet is open.
    _urlForPopoverSheet = _mostVisitItems[tile->tag()].href;
    showOperationSheet(*tile);
}

void MostVisitView::showOperationSheet(MostVisitItemButton& tile) {
    auto bundle = platform::Bundle::mainBundle();
    auto sheet = WWActionSheet::create();
    // The order of the keys sets the indexes that wwActionSheetClickedButtonAtIndex switches on,
    // so both must change together.
    for (const char* key : {"KLWebViewMsg_Remove_Item", "KLWebViewMsg_Open_In_NewTab",
                            "KLWebViewMsg_Open_NewTab_in_Background"})
        sheet->addButtonWithTitle(bundle->localizedStringForKey(key));
    sheet->setDelegate(
        std::weak_ptr<WWActionSheetDelegate>(std::static_pointer_cast<MostVisitView>(sharedView())));
    sheet->showFromView(tile, true);
    _contextPopoverSheet = sheet;
}

void MostVisitView::wwActionSheetClickedButtonAtIndex(WWActionSheet&, int index) {
    // The address is set when the sheet opens and cleared after the answer, so a further call
    // without a new long press does nothing.
    if (_urlForPopoverSheet) {
        auto bridge = LMPluginBridge::sharedInstance();
        if (auto url = tileURL(*_urlForPopoverSheet)) {
            switch (index) {
                case 0:
                    count(4);
                    bridge->hideMostVisitItem(*url);
                    _topTitleView->show(true);
                    // Kept so that undo can hand the same address back to the host.
                    _undoArray.push_back(*url);
                    break;
                case 1:
                    count(5);
                    // Passes false here, where a plain tap on a tile passes true.
                    bridge->openUrlInCurrentTab(*url, false);
                    break;
                case 2:
                    count(3);
                    bridge->backgroundOpenUrl(*url, true);
                    break;
                default:
                    break;
            }
        }
    }
    // Cleared for every index, including one that matches no case.
    _urlForPopoverSheet.reset();
    _contextPopoverSheet.reset();
}

void MostVisitView::undo() {
    if (_undoArray.empty()) return;
    // Copied, since pop_back below destroys the element. After hiding A and then B, the first undo
    // brings back B and leaves the title view up; the second brings back A and hides it.
    platform::URL url = _undoArray.back();
    LMPluginBridge::sharedInstance()->undoHideMostVisitItem(url);
    _undoArray.pop_back();
    if (_undoArray.empty()) _topTitleView->hide(true);
}

void MostVisitView::restore() {
    LMPluginBridge::sharedInstance()->restoreMostVisitItems();
    _topTitleView->hide(true);
}

// Hides the view only: the addresses in _undoArray stay, and undo can still reach them once
// another removal shows the view again.
void MostVisitView::close() { _topTitleView->hide(true); }

}  // namespace browser
