/*
 * Arranges the start page's tiles in a vertically paged grid and lets the user open, drag, delete
 * and add channels. loadColumns builds the tile list from the catalogue, and layoutSubviews turns
 * that list into frames, page size and the stored centres that a removal animates towards.
 * Catalogue changes come back as notifications: handleChannelUpdate adds or removes one tile,
 * while a changed channel list rebuilds the whole grid. In edit mode the touch methods move the
 * selected tile within the list, and the end of a drag writes the order back to the catalogue.
 * Much of the code relies on the list's order: the my-microblog tile first, the add tile last when
 * listed, and each tag equal to its tile's index.
 */
#include "browser/reader/startpage/ReaderView.h"

#include <algorithm>
#include <cmath>

#include "browser/microblog/DataCache.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/subscribe/CategoryCollection.h"
#include "browser/subscribe/ChannelData.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/StartViewDataProvider.h"
#include "browser/subscribe/views/ChannelIconTableView.h"
#include "browser/subscribe/views/SubscribeViewController.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace browser {
namespace {
constexpr const char* kParentsMode = "parentsControlModeState";
constexpr const char* kBatchAdd = "keyIsBatchAddChannel";
constexpr std::size_t kAddTileLimit = 62;  // the add tile shows while the list holds at most this many
// The highest classification still shown in parents mode: addTile lets 16 through and hides 17.
constexpr int kClassificationForChildren = 16;
constexpr const char* kReaderPatternKey = "GlobalDictionaryKeyRSSReaderBackGroundPatternColor";
constexpr const char* kMicroblogPatternKey = "GlobalDictionaryKeyReaderBackGroundPatternColor";

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

const platform::Color kBarText = platform::Color::rgb255(87, 91, 95);
}  // namespace

// Column width plus gap fixes the grid's step. On newer tablets landscape has 3 columns of 236
// with gaps of 30 between margins of 128, which makes 708 + 60 + 256 = 1024; portrait has 2 such
// columns, 472 + 30 + 268 = 770.
ReaderGridLayout ReaderGridLayout::forOrientation(bool landscape, bool ipad1) {
    if (landscape)
        return ipad1 ? ReaderGridLayout{3, 3, 248, 153, 9, 25, 130, 80}
                     : ReaderGridLayout{3, 3, 236, 154, 30, 128.0f / 3.0f, 128, 80};
    return ipad1 ? ReaderGridLayout{2, 4, 248, 153, 9, 25, 140, 80}
                 : ReaderGridLayout{2, 4, 236, 154, 30, 57.5f, 134, 80};
}

float ReaderGridLayout::width() const {
    // Orientation is recognised by the left margin alone. A change to the portrait margins 134 and
    // 140 in forOrientation must be repeated here and in updateScrollContent, and no landscape
    // layout may use either value.
    const bool portrait = xMargin == 134 || xMargin == 140;
    return columnsPerLine * columnWidth + (columnsPerLine - 1) * xSpace + (portrait ? 268 : 256);
}

// Counts a gap after the last row too, so that a page is a whole number of row steps. In
// landscape, 3 * 154 + 3 * 42.67 = 590, exactly where layoutSubviews puts row 3, so each page
// starts flush with a row.
float ReaderGridLayout::pageHeight() const { return linesPerPage * columnHeight + linesPerPage * ySpace; }

void ReaderView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Both flags must be set before loadSubviews runs: addTile filters by the parents mode, and
    // loadColumns picks the kind of microblog tile by the device.
    _isParentsModeOn = defaults->boolForKey(kParentsMode);
    _isIpad1 = SysUtils::isIPAD1();
    if (_isIpad1) createColors();
    // The reader's own background, once a reader tab has stored it.
    if (auto pattern = GlobalDictionary::objectForKey<platform::Color>(kReaderPatternKey))
        setBackgroundColor(*pattern);

    // The scroll view has to exist before loadSubviews, because loadColumns adds the tiles to it.
    _vScrollContent = platform::ScrollView::create();
    _vScrollContent->setPagingEnabled(true);
    _vScrollContent->setDelegate(std::shared_ptr<platform::ScrollViewDelegate>(sharedView(), this));
    _vScrollContent->setAlwaysBounceVertical(true);
    _vScrollContent->setShowsHorizontalScrollIndicator(false);
    _vScrollContent->setShowsVerticalScrollIndicator(false);
    _vScrollContent->setMultipleTouchEnabled(false);
    if (SysUtils::getSystemVersionAsAnInteger() <= 49999) _vScrollContent->setBounces(false);
    addSubview(_vScrollContent);

    _gesLongPress = std::make_shared<platform::LongPressGestureRecognizer>();
    _gesLongPress->setMinimumPressDuration(0.5);
    _gesLongPress->setDelegate(std::shared_ptr<platform::GestureRecognizerDelegate>(sharedView(), this));
    _gesLongPress->addTarget(this, [this](platform::GestureRecognizer& recognizer) {
        // Only the start of the press counts, so the recogniser's later states during the same
        // press do not call the handler again.
        if (recognizer.state() == platform::GestureRecognizerState::Began) handleLongGesture();
    });
    addGestureRecognizer(_gesLongPress);
    _busyVController = BusyViewController::create();

    loadSubviews();
    relayoutAllTiles();
    shareReaderLooks();
    // Pages are numbered from 1. The value must not reach 0: offsets are computed from
    // _currentPage - 1 in unsigned arithmetic, which would wrap round to a huge number.
    _currentPage = 1;
    _canmovePages = true;

    auto center = platform::NotificationCenter::defaultCenter();
    // These observers are registered under `this` and last as long as the grid. Those tied to the
    // catalogue use &_collection as owner, so that a rebuild can drop them without touching these
    // two.
    center->addObserver(
        "readerEnterEditState", nullptr, [this](const platform::Notification&) { gotoEdit(); }, this);
    center->addObserver(
        "changeParentsControlModeNotification", nullptr,
        [this](const platform::Notification&) { switchParentsMode(); }, this);
}

void ReaderView::createColors() {
    _allColors = {platform::Color::rgb255(44, 167, 234), platform::Color::rgb255(248, 102, 30),
                  platform::Color::rgb255(243, 170, 13), platform::Color::rgb255(102, 193, 16)};
    _columnColorIndexs = {"1", "2", "3", "4", "1", "2", "2", "3", "3", "2", "3", "4", "1", "2",
                          "3", "3", "4", "4", "3", "4", "1", "2", "3", "4", "4", "1", "1"};
}

// Puts the shared drawing resources into the global dictionary. A missing background picture is
// replaced by plain white; a missing line picture is not stored at all, so its key keeps whatever
// it held before.
void ReaderView::shareReaderLooks() {
    // What the microblog views of the reader draw with.
    auto background = platform::Image::imageNamed("StartViewResources.bundle/Images/main_bg.png");
    GlobalDictionary::setObject(
        std::make_shared<platform::Color>(background ? platform::Color::patternImage(background)
                                                     : platform::Color::whiteColor()),
        kMicroblogPatternKey);
    if (auto line = platform::Image::imageNamed("StartViewResources.bundle/Images/line_h.png"))
        GlobalDictionary::setObject(line, "GlobalDictionaryKeyReaderHorizontalDashLineImage");
    if (auto line = platform::Image::imageNamed("StartViewResources.bundle/Images/line_v.png"))
        GlobalDictionary::setObject(line, "GlobalDictionaryKeyReaderVerticalDashLineImage");
}

ReaderView::~ReaderView() {
    auto center = platform::NotificationCenter::defaultCenter();
    center->removeObserversOwnedBy(this);
    // The catalogue's and the pickers' notifications would otherwise reach a grid that is gone.
    center->removeObserversOwnedBy(&_collection);
    // Tiles hold the grid as a raw pointer, and a tile kept alive elsewhere could still call it.
    // The add tile is handled separately because it is not in _columns once the list has passed
    // its limit.
    for (auto& tile : _columns) tile->setDelegate(nullptr);
    if (_vAddColumn) _vAddColumn->setDelegate(nullptr);
}

// The origins given here are provisional: layoutSubviews moves the title and both buttons for the
// orientation and keeps only their sizes. When a button's picture is missing, its size falls back
// to 77 by 28. The tiles come last, since loadColumns ends by switching the edit button on or off.
void ReaderView::loadSubviews() {
    _titleLabel = platform::Label::create(platform::Rect(100, 20, 200, 30));
    _titleLabel->setText(localized("KLReader_TitleLabel"));
    _titleLabel->setFont(platform::Font::systemFontOfSize(28));
    _titleLabel->setTextColor(platform::Color::rgb255(62, 66, 74));
    _titleLabel->setTextAlignment(platform::TextAlignment::Left);
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_titleLabel);

    _vSlideIcon = platform::View::make<SlideIconView>();
    _vSlideIcon->setHidden(true);
    addSubview(_vSlideIcon);

    auto normal = platform::Image::imageNamed("StartViewResources.bundle/Images/account_normal_bg.png");
    _addChannelBtn = platform::Button::create(
        platform::Rect(platform::Point(708, 50), normal ? normal->size() : platform::Size(77, 28)));
    _addChannelBtn->setBackgroundImage(normal, platform::ControlStateNormal);
    _addChannelBtn->setBackgroundImage(
        platform::Image::imageNamed("StartViewResources.bundle/Images/account_pressed_bg.png"),
        platform::ControlStateHighlighted);
    _addChannelBtn->setTitle(localized("KLReader_addChannelLabel"), platform::ControlStateNormal);
    _addChannelBtn->setTitleColor(kBarText, platform::ControlStateNormal);
    _addChannelBtn->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    _addChannelBtn->addTarget(
        this, [this](platform::Control&, platform::Event*) { doAddDone(); },
        platform::ControlEventTouchUpInside);
    addSubview(_addChannelBtn);

    auto editImage = platform::Image::imageNamed("StartViewResources.bundle/Images/EditChannel_bg.png");
    _editChannelBtn = platform::Button::create(
        platform::Rect(platform::Point(926, 39), editImage ? editImage->size() : platform::Size(77, 28)));
    _editChannelBtn->setBackgroundImage(editImage, platform::ControlStateNormal);
    _editChannelBtn->setTitle(localized("KLReader_EditLabel"), platform::ControlStateNormal);
    _editChannelBtn->setTitleColor(kBarText, platform::ControlStateNormal);
    _editChannelBtn->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    _editChannelBtn->addTarget(
        this, [this](platform::Control&, platform::Event*) { doEditDone(_editChannelBtn.get()); },
        platform::ControlEventTouchUpInside);
    addSubview(_editChannelBtn);

    loadColumns();
}

// Rebuilds the grid from nothing: old tiles are cut off from the delegate and the scroll view,
// then the microblog tile, the selected channels and the add tile are appended in that order.
// Other methods depend on it: saveColumnOrder skips index 0, and handleChannelUpdate refuses to
// remove the front tile.
void ReaderView::loadColumns() {
    for (auto& tile : _columns) {
        tile->setDelegate(nullptr);
        tile->removeFromSuperview();
    }
    _columns.clear();

    auto mine = std::make_shared<ChannelData>();
    mine->key = std::string(1, '0');  // the my-microblog channel
    mine->title = localized("KLReader_MyWeiboTitle");
    mine->type = kChannelTypeMicroblog;
    mine->desc = localized("KLReader_MyWeiboDesc");
    mine->setPinyin("");
    // A first-generation tablet gets a plain tile here; the tile with the account's avatar and
    // unread badge is made only on other devices.
    if (_isIpad1) {
        addTile(mine, mine->type);
    } else {
        auto tile = MyWeiboColumnView::initWithType(mine->type, mine);
        tile->setTag(static_cast<long>(_columns.size()));
        tile->setDelegate(this);
        _columns.push_back(tile);
        _vScrollContent->addSubview(tile);
    }

    // Must come before the loop below, since it fetches the _collection that the loop reads.
    // Without a catalogue the grid holds just the microblog tile and the add tile.
    observeCollection();
    if (_collection)
        for (const auto& channel : _collection->allSelectedChannels()) addTile(channel, channel->type);
    loadAddColumn();
    setNeedsLayout();
    updateEditButtonState();
}

// Fetches the catalogue for this grid's channel type and listens to it. Selection changes are
// taken only from that catalogue object, whereas a tapped channel cell is accepted from any
// sender. Both registrations belong to &_collection, which serves purely as an owner token.
void ReaderView::observeCollection() {
    auto center = platform::NotificationCenter::defaultCenter();
    // Re-registered with each rebuild: the catalogue object may have been replaced by a refresh.
    center->removeObserversOwnedBy(&_collection);
    auto provider = std::make_shared<StartViewDataProvider>();
    _collection = provider->channelList(channelType());
    if (_collection)
        center->addObserver(
            DataCacheChannelSelectionChangedNotification, _collection.get(),
            [this](const platform::Notification& note) {
                handleChannelUpdate(note.userInfo[kDataCacheChannel].stringValue());
            },
            &_collection);
    center->addObserver(
        ChannelTableCellTappedNotification, nullptr,
        [this](const platform::Notification& note) {
            if (auto channel = note.objectAs<ChannelData>()) reciveOpenChannelNotification(channel);
        },
        &_collection);
}

// Appends a tile whose tag is its index in _columns, or returns null and adds nothing when parents
// mode hides the channel. It always appends at the end, so a caller that wants the add tile to
// stay last has to take that tile out first, as appendColumnView does.
std::shared_ptr<ColumnView> ReaderView::addTile(const std::shared_ptr<ChannelData>& channel, int type) {
    if (_isParentsModeOn && channel && channel->classification > kClassificationForChildren) return nullptr;
    auto tile = ColumnView::initWithType(type, channel);
    tile->setTag(static_cast<long>(_columns.size()));
    tile->setDelegate(this);
    _columns.push_back(tile);
    _vScrollContent->addSubview(tile);
    return tile;
}

void ReaderView::loadAddColumn() {
    if (_vAddColumn) {
        _vAddColumn->setDelegate(nullptr);
        _vAddColumn->removeFromSuperview();
    }
    // The add tile is created even when the list is too long to show it. With 62 tiles it becomes
    // the 63rd entry; with 63 it stays out of both the list and the scroll view, until removeTile
    // brings the count down again.
    _vAddColumn = ColumnView::initWithType(kColumnTypeAdd, nullptr);
    if (_edited && canEditColumn(*_vAddColumn)) _vAddColumn->changeEditMode(true);
    _vAddColumn->setDelegate(this);
    if (_columns.size() <= kAddTileLimit) {
        _vAddColumn->setTag(static_cast<long>(_columns.size()));
        _columns.push_back(_vAddColumn);
        _vScrollContent->addSubview(_vAddColumn);
    }
}

// Takes one tile out of the list and the scroll view, and renumbers the rest. Its frame is kept
// first, because canExitDeleteState still treats the vacated place as part of the grid.
void ReaderView::removeTile(const std::shared_ptr<ColumnView>& tile) {
    _deleteViewFrame = tile->frame();
    tile->setDelegate(nullptr);
    _columns.erase(std::remove(_columns.begin(), _columns.end(), tile), _columns.end());
    tile->removeFromSuperview();
    const bool addTileListed = std::find(_columns.begin(), _columns.end(), _vAddColumn) != _columns.end();
    // Brings the add tile back when the list falls to its limit: 63 channel tiles without an add
    // tile become 62 after a removal, and the new add tile takes the 63rd place.
    if (!addTileListed && _columns.size() == kAddTileLimit) loadAddColumn();
    resetColumnsTag();
}

// A tag has to equal the tile's index after every change of order: columnViewWillSelected looks
// the tile up by its tag, and touchesMoved uses the target's tag as the insertion position.
void ReaderView::resetColumnsTag() {
    for (std::size_t i = 0; i < _columns.size(); ++i) _columns[i]->setTag(static_cast<long>(i));
}

// Adds a channel while keeping the add tile last: the add tile is lifted out, the channel
// appended, and the add tile put back if there is room. From 62 channel tiles plus the add tile,
// the list goes to 62, then 63, and the add tile stays out. If parents mode hides the channel, the
// add tile simply returns.
void ReaderView::appendColumnView(const std::shared_ptr<ChannelData>& channel) {
    auto listed = std::find(_columns.begin(), _columns.end(), _vAddColumn);
    if (_vAddColumn && listed != _columns.end()) {
        _columns.erase(listed);
        _vAddColumn->removeFromSuperview();
    }
    addTile(channel, channel->type);
    if (_vAddColumn && _columns.size() <= kAddTileLimit) {
        _vAddColumn->setTag(static_cast<long>(_columns.size()));
        _columns.push_back(_vAddColumn);
        _vScrollContent->addSubview(_vAddColumn);
    }
    relayoutAllTiles();
    scrollToLastPage(false);
    updateEditButtonState();
}

void ReaderView::removeColumnView(const std::shared_ptr<ColumnView>& tile) {
    // layoutSubviews clears both lists and fills the one for the current orientation, so the
    // non-empty one is valid. The copy lets the animation keep its targets even if a new layout
    // clears the members meanwhile.
    const std::vector<platform::Point> centres = !_hCenters.empty() ? _hCenters : _vCenters;
    if (centres.empty()) {
        // Nothing laid out yet to move the others to: the tile goes at once and the grid lays out anew.
        platform::log::info("Invalid column view center buffer.");
        removeTile(tile);
        shrinkScrollView();
        setNeedsLayout();
        updateEditButtonState();
        return;
    }
    auto self = sharedView();
    platform::ViewAnimation::animateWithDuration(
        0.2, 0, platform::ViewAnimationOptionCurveEaseIn,
        [this, tile, centres] {
            // With the tile gone, each later tile has moved down one index, so giving tile i the
            // stored centre i closes the gap. After removing index 3, the former tile 4 slides to
            // centre 3.
            removeTile(tile);
            for (std::size_t i = 0; i < _columns.size(); ++i) {
                if (i >= centres.size()) {
                    platform::log::info("error for index beyond range------------------->");
                    break;
                }
                _columns[i]->setCenter(centres[i]);
            }
        },
        [this, self](bool finished) {
            // The page count and layout are settled only after a completed animation; the captured
            // `self` keeps the grid alive until then.
            if (!finished) return;
            shrinkScrollView();
            setNeedsLayout();
        });
    updateEditButtonState();
}

// Places the bar and all tiles for the orientation, which is judged by the bounds, not by the
// device. Tiles run row by row down one continuous surface, and pages arise only from the scroll
// view's height. In landscape on a newer tablet, tile 4 lies at x = 128 + 266 = 394 in row 1, and
// tile 9 opens row 3 at y = 590, the top of page 2.
void ReaderView::layoutSubviews() {
    const bool landscape = bounds().size.width > bounds().size.height;
    if (landscape) {
        _editChannelBtn->setFrame(platform::Rect(platform::Point(840, 50), _editChannelBtn->frame().size));
        _addChannelBtn->setFrame(platform::Rect(platform::Point(742, 50), _addChannelBtn->frame().size));
        _titleLabel->setFrame(platform::Rect(platform::Point(128, 25), _titleLabel->frame().size));
    } else {
        _editChannelBtn->setFrame(platform::Rect(platform::Point(600, 50), _editChannelBtn->frame().size));
        _addChannelBtn->setFrame(platform::Rect(platform::Point(502, 50), _addChannelBtn->frame().size));
        _titleLabel->setFrame(platform::Rect(platform::Point(134, 25), _titleLabel->frame().size));
    }
    _hCenters.clear();
    _vCenters.clear();
    _busyVController->changeFrame(rectForCurrent());
    const auto layout = ReaderGridLayout::forOrientation(landscape, _isIpad1);
    auto& centres = landscape ? _hCenters : _vCenters;
    for (std::size_t i = 0; i < _columns.size(); ++i) {
        const int index = static_cast<int>(i);
        const double x =
            layout.xMargin + (index % layout.columnsPerLine) * (layout.columnWidth + layout.xSpace);
        const double y = (index / layout.columnsPerLine) * (layout.columnHeight + layout.ySpace);
        auto& tile = _columns[i];
        // A tile in edit mode keeps its scaled content; only its place changes.
        tile->setFrame(platform::Rect(x, y, layout.columnWidth, layout.columnHeight));
        centres.push_back(tile->center());
    }
    // The page size has to be set before shrinkScrollView, which divides by the scroll view's
    // height and by the number of tiles on a page.
    updateScrollContent(layout);
    shrinkScrollView();
}

void ReaderView::updateScrollContent(const ReaderGridLayout& layout) {
    const int perPage = layout.itemsPerPage();
    // When the number of tiles per page changes, the page is chosen anew so that the first tile of
    // the old page stays in view. Going from 8 to 9 per page, page 2 starts at tile 8, and 1 * 8 /
    // 9 + 1 = 1, the page that now holds tile 8. The first layout skips this, as there is no
    // earlier page size.
    if (_itemCountInOnePage != 0 && _itemCountInOnePage != perPage)
        _currentPage =
            static_cast<unsigned>((static_cast<int>(_currentPage) - 1) * _itemCountInOnePage / perPage + 1);
    _itemCountInOnePage = perPage;
    const double width = layout.width();
    const double height = layout.pageHeight();
    _vScrollContent->setFrame(platform::Rect(0, layout.yMargin, width, height));
    const std::size_t counted = std::min(_columns.size(), kReaderMaxTiles);
    // A partly filled page counts as a whole one: 10 tiles at 9 per page give 2 pages.
    const double pages = std::ceil(static_cast<double>(counted) / perPage);
    _vScrollContent->setContentSize(platform::Size(width, height * pages));
    _vScrollContent->setContentOffset(platform::Point(0, height * (_currentPage - 1)));
    const bool portrait = layout.xMargin == 134 || layout.xMargin == 140;
    _vSlideIcon->setFrame(
        platform::Rect(platform::Point(portrait ? 255 : 245, 35), SlideIconView::suggestedSize()));
    updateSlideIcon();
}

// Cuts the scrollable height down to the pages the tiles need, but does not enlarge it. It also
// pulls the current page back when its page has vanished: with 9 per page and page 2 showing the
// tenth tile, removing one leaves 1 page, so the grid returns to page 1 at offset 0. Before the
// first layout there is nothing to divide by, and it returns.
void ReaderView::shrinkScrollView() {
    if (_itemCountInOnePage <= 0) return;
    const double frameHeight = _vScrollContent->frame().size.height;
    if (frameHeight <= 0) return;
    const auto pages = static_cast<unsigned>(
        std::ceil(static_cast<double>(_columns.size()) / static_cast<double>(_itemCountInOnePage)));
    auto size = _vScrollContent->contentSize();
    if (size.height / frameHeight > pages) {
        size.height = frameHeight * pages;
        _vScrollContent->setContentSize(size);
    }
    if (pages < _currentPage) {
        _currentPage = std::max(pages, 1u);
        _vScrollContent->setContentOffset(platform::Point(0, (_currentPage - 1) * frameHeight));
    }
    updateSlideIcon();
}

// Derived from the scrollable height, not from the number of tiles, so it is 0 before the first
// layout and honours the cap applied in updateScrollContent.
unsigned ReaderView::pageCount() const {
    const double frameHeight = _vScrollContent->frame().size.height;
    return frameHeight > 0 ? static_cast<unsigned>(_vScrollContent->contentSize().height / frameHeight) : 0;
}

void ReaderView::updateSlideIcon() {
    const double frameHeight = _vScrollContent->frame().size.height;
    if (frameHeight <= 0) return;
    // Counts from 0, unlike _currentPage: offset 590 at height 590 gives 1. Bouncing past the top
    // makes the offset negative, and converting a negative value to unsigned would be undefined,
    // hence the floor of 0.
    const auto index = static_cast<unsigned>(std::max(0.0, _vScrollContent->contentOffset().y) / frameHeight);
    _vSlideIcon->setDotAmount(pageCount(), index);
}

void ReaderView::scrollToNextPage(bool animated) {
    if (_currentPage < pageCount()) {
        // Since pages count from 1, the current number times the height is already the top of the
        // next page: from page 1 at height 590, the offset is 590. The number therefore goes up
        // only after the offset is computed, while scrollToPreviousPage has to lower it first.
        _vScrollContent->setContentOffset(
            platform::Point(0, _currentPage * _vScrollContent->frame().size.height), animated);
        ++_currentPage;
    }
    updateSlideIcon();
}

void ReaderView::scrollToPreviousPage(bool animated) {
    if (_currentPage != 1) {
        --_currentPage;
        _vScrollContent->setContentOffset(
            platform::Point(0, (_currentPage - 1) * _vScrollContent->frame().size.height), animated);
    }
    updateSlideIcon();
}

void ReaderView::scrollToLastPage(bool animated) {
    if (_itemCountInOnePage <= 0) return;
    const std::size_t count = _columns.size();
    const auto pages = static_cast<unsigned>(
        std::ceil(static_cast<double>(count) / static_cast<double>(_itemCountInOnePage)));
    unsigned page = pages;
    // A single entry on the last page is taken to be the add tile, with the newly added channel at
    // the end of the page before. With 9 per page and 10 entries, the channel has index 8, so page
    // 1 is shown instead of page 2.
    if (count % static_cast<std::size_t>(_itemCountInOnePage) == 1 && pages > 1) page = pages - 1;
    _currentPage = std::max(page, 1u);
    const auto frame = _vScrollContent->frame();
    _vScrollContent->scrollRectToVisible(
        platform::Rect(0, (_currentPage - 1) * frame.size.height, frame.size.width, frame.size.height),
        animated);
    _vScrollContent->setContentOffset(platform::Point(0, (_currentPage - 1) * frame.size.height));
    updateSlideIcon();
}

void ReaderView::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    const double frameHeight = scrollView.frame().size.height;
    if (frameHeight > 0)
        _currentPage = static_cast<unsigned>((scrollView.contentOffset().y + frameHeight) / frameHeight);
}

// Picks the tile that a drag may move. Indices 0 and 1 and the last entry stay fixed, so with 5
// entries only tiles 2 and 3 qualify. A tile that is already selected is kept, so a second finger
// cannot replace it.
void ReaderView::columnViewWillSelected(ColumnView& column) {
    relayoutAllTiles();
    if (column.tag() >= 2 && static_cast<std::size_t>(column.tag()) + 1 < _columns.size() &&
        !_selectedColumnView) {
        _selectedColumnView = _columns[static_cast<std::size_t>(column.tag())];
        _vScrollContent->bringSubviewToFront(_selectedColumnView.get());
        // In edit mode the finger drags the tile, not the page: the scroll view's pan must not take the
        // touch over before the first move arrives.
        if (_edited) _vScrollContent->setScrollEnabled(false);
    }
}

// Gives scrolling back, as columnViewWillSelected may have switched it off. In edit mode a tap on
// a tile ends that mode instead of opening the channel.
void ReaderView::columnViewDidSelected(ColumnView& column) {
    _vScrollContent->setScrollEnabled(true);
    _selectedColumnView.reset();
    if (_edited) {
        doEditDone(_editChannelBtn.get());
        return;
    }
    selectColumnView(column);
}

// Ends the subscription but leaves the tile alone; the tile goes in handleChannelUpdate once the
// catalogue reports the key as no longer selected. Tiles without a channel, such as the add tile,
// are ignored.
void ReaderView::columnViewDeleteIconClicked(ColumnView& column) {
    auto channel = column.channel();
    if (!channel) return;
    if (!channel->isOruReaderSinaWeibo() && channel->isOruReaderFamousUserAndMicroMedia())
        microblog::DataCache::sharedCacheManager()->weibMessageClearCache(0, channel->key);
    if (channel->isSelected) channel->doUnselect();
}

void ReaderView::selectColumnView(ColumnView& column) {
    const int type = column.type();
    // The number reported to the statistics: type 4 gives 1, type 5 gives 2, the look tile 0, and
    // the rest 3, including the add tile. It is sent before the tile opens, even for a type that
    // opens nothing.
    const int control = type == 4 ? 1 : type == 5 ? 2 : type == kColumnTypeLook ? 0 : 3;
    ModuleOperationStatistics::getInstance()->operationStatistics(14, control, 0);
    if (type >= 1 && type <= 5)
        OnColumnClicked(column);
    else if (type == kColumnTypeAdd)
        gotoAdd();
    else if (type == kColumnTypeLook)
        gotoLook();
}

void ReaderView::OnColumnClicked(ColumnView& column) {
    platform::log::error("ReaderView: no opener for a tile of type {}", column.type());
}

void ReaderView::doAddDone() {
    if (_edited) doEditDone(_editChannelBtn.get());
    gotoAdd();
}

void ReaderView::gotoAdd() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // A missing setting would read as false, so the first use stores true before the value is read
    // below.
    if (defaults->objectForKey(kBatchAdd).isNull()) defaults->setBool(true, kBatchAdd);
    doRefreshIfNeededIsForLook(defaults->boolForKey(kBatchAdd));
}

// Starts either a full refresh or a check for missing channel details, then opens the picker at
// once without waiting for the answer. The flag is set first because showChannelList hands it to
// the picker. The weak reference drops an answer that arrives after the grid is gone.
void ReaderView::doRefreshIfNeededIsForLook(bool isForLook) {
    _isOpenForLook = isForLook;
    auto store = StartViewDataCache::sharedCacheManager();
    if (store->isLatestChannelListAvailable) {
        doRefresh();
    } else {
        auto weak = std::weak_ptr<View>(sharedView());
        store->checkMissingChannelInfos(channelType(), [this, weak](std::optional<bool> result) {
            if (weak.lock()) handleChannelList(result);
        });
    }
    showChannelList();
}

void ReaderView::showChannelList() {
    auto host = window();
    if (!host) return;
    auto root = std::dynamic_pointer_cast<platform::ViewController>(host->rootViewController());
    if (!root) return;
    auto picker = ReaderSubscribeViewController::create(channelType(), _isOpenForLook);
    auto navigation = platform::NavigationController::create(picker);
    navigation->setNavigationBarHidden(true);
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    root->presentModalViewController(navigation, true);
    // Remembered so that reciveOpenChannelNotification can tell this sheet from another one
    // presented later.
    _picker = navigation;
    // The sheet keeps its top and height and takes the picker's width, centred where it was.
    if (auto container = navigation->view()->superview()) {
        auto frame = container->frame();
        const double width = ReaderSubscribeViewController::suggestedWidth();
        // Moving the left edge by half the difference keeps the centre: a sheet 540 wide at x =
        // 100 narrowed to 400 moves to x = 170, and its centre stays at 370. This has to follow
        // the presentation, which is what puts the sheet's view into a container.
        frame.origin.x += (frame.size.width - width) / 2;
        frame.size.width = width;
        container->setFrame(frame);
        container->setBackgroundColor(platform::Color::clearColor());
    }
    navigation->view()->setBackgroundColor(platform::Color::clearColor());
}

void ReaderView::doRefresh() {
    // Kept in a member so that the provider outlives this call while the refresh is running.
    _dataProviderChannelRefresh = std::make_shared<StartViewDataProvider>();
    auto weak = std::weak_ptr<View>(sharedView());
    _dataProviderChannelRefresh->refreshChannelList(channelType(), [this, weak](std::optional<bool> result) {
        if (weak.lock()) handleRefreshCategory(result);
    });
}

// An empty result means there is no answer to act on: the grid and the store's flag stay as they
// are, and only the notification goes out. Any other result is handled by handleChannelList.
void ReaderView::handleRefreshCategory(std::optional<bool> changed) {
    if (changed) {
        handleChannelList(changed);
        return;
    }
    platform::NotificationCenter::defaultCenter()->postNotificationName(ChannelCategortGotNotification);
}

// Only a result of false rebuilds the tiles; true or an empty result leaves them. The store's flag
// is cleared in every case, so the next opening of the picker runs the smaller check until
// something sets the flag again.
void ReaderView::handleChannelList(std::optional<bool> unchanged) {
    if (unchanged && !*unchanged) {
        loadColumns();
        relayoutAllTiles();
    }
    StartViewDataCache::sharedCacheManager()->isLatestChannelListAvailable = false;
}

void ReaderView::handleChannelListVersion(bool) {
    if (StartViewDataCache::sharedCacheManager()->isLatestChannelListAvailable) doRefresh();
}

// Whether the channel was added or removed is read from the catalogue: a key found among the
// selected channels gets a tile, any other key loses its tile.
void ReaderView::handleChannelUpdate(const std::string& key) {
    if (!_collection) return;
    std::shared_ptr<ChannelData> channel;
    for (const auto& candidate : _collection->allSelectedChannels())
        if (candidate->key == key) channel = candidate;
    if (channel) {
        // New tiles start outside edit mode, so the mode is left first; otherwise the new tile
        // would stand without a delete button among tiles that show one.
        if (_edited) exitEditMode();
        ModuleOperationStatistics::getInstance()->operationStatisticsWithKeyID(2, channel->key);
        appendColumnView(channel);
        return;
    }
    // The front tile is spared because it is the fixed microblog tile. The loop must end right
    // after the removal, which changes the list being walked.
    for (const auto& tile : _columns)
        if (tile->channel() && tile->channel()->key == key && tile != _columns.front()) {
            removeColumnView(tile);
            return;
        }
}

void ReaderView::reciveOpenChannelNotification(const std::shared_ptr<ChannelData>& channel) {
    gotoChannel(channel);
    // Only the picker closes: a sign-in that opening the channel put up stays until it is answered.
    if (auto host = window())
        if (auto root = std::dynamic_pointer_cast<platform::ViewController>(host->rootViewController()))
            if (auto shown = root->presentedViewController(); shown && shown == _picker.lock())
                root->dismissModalViewControllerAnimated(true);
}

void ReaderView::switchParentsMode() {
    // The setting must be stored before the notification is posted, as the new state is read from
    // there. An unchanged value skips the costly rebuild.
    const bool on = platform::UserDefaults::standardUserDefaults()->boolForKey(kParentsMode);
    if (on == _isParentsModeOn) return;
    _isParentsModeOn = on;
    loadColumns();
    relayoutAllTiles();
}

// Only types 1 to 3 can be deleted. Tiles of types 4 and 5, the look tile and the add tile never
// show a delete button, and they do not keep the edit button enabled.
bool ReaderView::canEditColumn(const ColumnView& column) const {
    return column.type() >= 1 && column.type() <= 3;
}

// Toggles edit mode, so callers that want a certain state must check _edited first. The sender is
// the button whose picture and title follow the mode; with null they stay as they are. An empty
// list cannot be edited, and the mode is dropped again at once.
void ReaderView::doEditDone(platform::Button* sender) {
    _edited = !_edited;
    if (_edited && _columns.empty()) {
        _edited = false;
        removeDeleteView();
        relayoutAllTiles();
        _vScrollContent->setScrollEnabled(true);
        return;
    }
    if (_edited) {
        if (sender) {
            sender->setBackgroundImage(
                platform::Image::imageNamed("StartViewResources.bundle/Images/endEditChannel.png"),
                platform::ControlStateNormal);
            sender->setTitle(localized("KLReader_EditDoneLabel"), platform::ControlStateNormal);
            sender->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
        }
        addDeleteView();
        return;
    }
    // However edit mode ends (a tap on a tile, the edit or add button), the outside-tap recogniser goes
    // with it: left attached it would swallow every later tap on the tiles.
    if (_gesSingleTap) {
        removeGestureRecognizer(_gesSingleTap.get());
        _gesSingleTap.reset();
    }
    if (sender) {
        sender->setBackgroundImage(
            platform::Image::imageNamed("StartViewResources.bundle/Images/EditChannel_bg.png"),
            platform::ControlStateNormal);
        sender->setTitle(localized("KLReader_EditLabel"), platform::ControlStateNormal);
    }
    _editChannelBtn->setTitleColor(kBarText, platform::ControlStateNormal);
    removeDeleteView();
    relayoutAllTiles();
    _vScrollContent->setScrollEnabled(true);
}

// Enters edit mode from a long press and adds a recogniser so that a tap outside ends it. It must
// not be called while editing, because doEditDone would then switch the mode off and the
// recogniser would remain.
void ReaderView::enterEditMode() {
    doEditDone(nullptr);
    if (_gesSingleTap) removeGestureRecognizer(_gesSingleTap.get());
    _gesSingleTap = std::make_shared<platform::TapGestureRecognizer>();
    _gesSingleTap->addTarget(this, [this](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() == platform::GestureRecognizerStateRecognized) onEditModeTapped();
    });
    _gesSingleTap->setDelegate(std::shared_ptr<platform::GestureRecognizerDelegate>(sharedView(), this));
    addGestureRecognizer(_gesSingleTap);
}

void ReaderView::exitEditMode() {
    if (_gesSingleTap) {
        removeGestureRecognizer(_gesSingleTap.get());
        _gesSingleTap.reset();
    }
    // The check makes this harmless outside edit mode, where the toggle would otherwise switch it
    // on.
    if (_edited) doEditDone(nullptr);
}

// Unlike enterEditMode, this installs no recogniser for taps outside the tiles, so the mode ends
// through a tile, a button or an explicit exit.
void ReaderView::gotoEdit() {
    if (!_edited) doEditDone(nullptr);
}

void ReaderView::onEditModeTapped() {
    if (_edited) exitEditMode();
}

void ReaderView::exitDeleteState() {
    if (_edited) exitEditMode();
}

void ReaderView::addDeleteView() {
    for (auto& tile : _columns)
        if (canEditColumn(*tile)) tile->changeEditMode(true);
}

void ReaderView::removeDeleteView() {
    for (auto& tile : _columns)
        if (canEditColumn(*tile)) tile->changeEditMode(false);
}

namespace {
// Inside r with its far edges included (the platform's containsPoint leaves them out).
bool insideWithEdges(const platform::Rect& r, platform::Point p) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}
}  // namespace

// True only for a point outside every tile and outside the place of the tile removed last, so a
// second tap where a tile has just vanished does not end edit mode. That place is stored in the
// scroll view's coordinates, so the point is converted to them; tiles are tested in their own,
// where the origin is zero.
bool ReaderView::canExitDeleteState(platform::Point pointInWindow) {
    const platform::Point p = convertPointFromView(pointInWindow, nullptr);
    if (_deleteViewFrame.size.width > 0 &&
        insideWithEdges(_deleteViewFrame, convertPointToView(p, _vScrollContent.get())))
        return false;
    for (const auto& tile : _columns)
        if (insideWithEdges(platform::Rect(platform::Point(), tile->frame().size), convertPointToView(p, tile.get())))
            return false;
    return true;
}

// One deletable tile is enough to enable the button. When the last one goes, edit mode is left
// before the button is disabled, since the user could no longer end the mode with it.
void ReaderView::updateEditButtonState() {
    for (const auto& tile : _columns)
        if (canEditColumn(*tile)) {
            if (!_editChannelBtn->isEnabled()) _editChannelBtn->setEnabled(true);
            return;
        }
    if (_edited) exitEditMode();
    _editChannelBtn->setEnabled(false);
}

void ReaderView::handleLongGesture() {
    // A long press during edit mode has to be ignored, because enterEditMode toggles and would end
    // it.
    if (_edited) return;
    for (const auto& tile : _columns)
        if (tile != _vAddColumn) {
            enterEditMode();
            return;
        }
}

bool ReaderView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                     platform::Touch& touch) {
    if (&recognizer == _gesLongPress.get()) {
        // Long presses count only over a tile. The touch is measured in the scroll view's
        // coordinates, the same ones the tiles' frames use, so this also holds on later pages.
        const auto p = touch.locationInView(_vScrollContent.get());
        for (const auto& tile : _columns)
            if (isPointInRect(p, tile->frame())) return true;
        return false;
    }
    if (&recognizer == _gesSingleTap.get()) {
        // The delete buttons keep working in edit mode: a button inside a tile is not an outside tap.
        auto view = touch.view();
        if (!view || !std::dynamic_pointer_cast<platform::Button>(view)) return true;
        for (const auto& tile : _columns)
            if (view->isDescendantOfView(tile.get())) return false;
    }
    return true;
}

// Edges do not count as inside: for a tile at x = 128 with width 236, both 128 and 364 are
// outside. A point on a border therefore never belongs to two adjoining tiles.
bool ReaderView::isPointInRect(platform::Point p, const platform::Rect& r) {
    return p.x > r.origin.x && p.x < r.origin.x + r.size.width && p.y > r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

void ReaderView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesBegan(touches, event);
    _isColumnMoved = false;
    _selectedColumnView.reset();
}

// Drags the selected tile, turns the page near an edge and reorders the list as the finger crosses
// other tiles. Nothing is saved here; touchesEnded does that once, after the drag.
void ReaderView::touchesMoved(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesMoved(touches, event);
    if (!_edited || !_selectedColumnView) return;
    _isColumnMoved = true;
    _vScrollContent->setScrollEnabled(false);
    const double height = _vScrollContent->frame().size.height;
    const double page = _currentPage;
    auto weak = std::weak_ptr<View>(sharedView());
    auto schedule = [this, weak](bool next) {
        // Fires once, after the finger has stayed near the edge for a second. Callers schedule
        // only when no timer is pending, so the stream of moves does not keep restarting the wait.
        _movePagesTimer = platform::Timer::scheduledTimer(1.0, false, [this, weak, next](platform::Timer&) {
            if (weak.lock()) movePagesTimer(next);
        });
    };
    for (const auto& touch : touches) {
        const auto p = touch->locationInView(_vScrollContent.get());
        _selectedColumnView->setCenter(p);
        // The zone starts 45 points above the page's lower edge and the one for going back ends 35
        // points below its upper edge. At height 590, page 1 turns forward from y > 545, and page
        // 2 turns back at y < 625. Leaving the zone cancels the pending turn.
        if (page < pageCount() + 1 && p.y + 45 > height * page && p.y + 45 < height * (page + 1)) {
            if (!_movePagesTimer) schedule(true);
        } else if (page >= 2 && p.y - 35 < height * (page - 1)) {
            if (!_movePagesTimer) schedule(false);
        } else if (_movePagesTimer) {
            _movePagesTimer->invalidate();
            _movePagesTimer.reset();
        }
        if (_columns.size() < 4) continue;
        // Starts at 2 and stops before the last entry, so the fixed tiles at both ends cannot be
        // pushed aside.
        for (std::size_t j = 2; j + 1 < _columns.size(); ++j) {
            auto target = _columns[j];
            if (target == _selectedColumnView || !isPointInRect(p, target->frame())) continue;
            // Read before the erase, so the dragged tile takes the target's old index in either
            // direction. In M A B C D +, dragging D onto B gives M A D B C +, and dragging B onto
            // D gives M A C D B +.
            const auto position = static_cast<std::size_t>(target->tag());
            _columns.erase(std::find(_columns.begin(), _columns.end(), _selectedColumnView));
            _columns.insert(_columns.begin() + static_cast<long>(position), _selectedColumnView);
            _selectedColumnView->setTag(static_cast<long>(position));
            resetColumnsTag();
            relayoutAllTiles();
            // One place per move: the tiles' frames are laid out anew only later, so the tile just pushed
            // aside still covers the finger and would take the dragged tile back.
            break;
        }
    }
}

void ReaderView::movePagesTimer(bool next) {
    // Cleared first, so that the next move near an edge can schedule another page turn.
    _movePagesTimer.reset();
    if (next)
        scrollToNextPage(true);
    else
        scrollToPreviousPage(true);
}

void ReaderView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    platform::View::touchesEnded(touches, event);
    _deleteViewFrame = platform::Rect();
    // A touch without a drag changes no order, so nothing is written to the store.
    if (!_isColumnMoved) return;
    _isColumnMoved = false;
    confirmSelectedColumnPosition();
    relayoutAllTiles();
    saveColumnOrder();
}

// Handles a drop past the end of the grid, where there is no tile to trade places with: to the
// right of the last tile and lower than its top, or entirely below it. The dragged tile then goes
// just before the last entry, so M A B C + with B dropped there becomes M A C B +.
void ReaderView::confirmSelectedColumnPosition() {
    if (!_selectedColumnView || _columns.size() < 2) return;
    const auto s = _selectedColumnView->frame();
    const auto l = _columns.back()->frame();
    if ((s.origin.x > l.origin.x + l.size.width && s.origin.y > l.origin.y) ||
        s.origin.y > l.origin.y + l.size.height) {
        _columns.erase(std::find(_columns.begin(), _columns.end(), _selectedColumnView));
        _columns.insert(_columns.end() - 1, _selectedColumnView);
        resetColumnsTag();
    }
}

void ReaderView::saveColumnOrder() {
    auto store = StartViewDataCache::sharedCacheManager();
    auto collection = store->channelList(channelType());
    if (!collection) return;
    std::vector<std::string> order;
    // Index 0 and a listed add tile are not subscriptions, so the saved order covers just the
    // tiles between them.
    const std::size_t end = _columns.back() == _vAddColumn ? _columns.size() - 1 : _columns.size();
    for (std::size_t i = 1; i < end; ++i)
        if (_columns[i]->channel()) order.push_back(_columns[i]->channel()->key);
    // Subscriptions without a tile (hidden in parents mode) stay in the selection, after the channel they
    // followed before, or at the end.
    std::vector<std::string> before;
    for (const auto& channel : collection->allSelectedChannels()) before.push_back(channel->key);
    // Worked through: with A, H, B stored, H hidden and the tiles now reading B, A, the order
    // starts as B, A; H followed A, so the result is B, A, H. Two hidden channels in a row keep
    // their sequence, since the first is already in place when the second looks for it.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (std::find(order.begin(), order.end(), before[i]) != order.end()) continue;
        auto place = order.end();
        if (i > 0) {
            auto previous = std::find(order.begin(), order.end(), before[i - 1]);
            if (previous != order.end()) place = previous + 1;
        }
        order.insert(place, before[i]);
    }
    // The new order must be complete by now, as clearing empties the very selection from which the
    // hidden subscriptions were read.
    collection->clearSelectedChannels();
    for (const auto& key : order) collection->addSelectedChannel(key);
    store->flushSelectionPList();
}

// ---- the rest of the grid's interface ----

void ReaderView::enableGestureRecognizer(bool enable) {
    if (_gesLongPress) _gesLongPress->setEnabled(enable);
    if (_gesSingleTap) _gesSingleTap->setEnabled(enable);
}

// Combines this view's own origin with its parent's size; without a parent the size is empty.
platform::Rect ReaderView::rectForCurrent() const {
    auto parent = superview();
    return platform::Rect(frame().origin, parent ? parent->bounds().size : platform::Size());
}

namespace {
constexpr long kFlipContainerTag = 300;
// animateView does not set this tag itself. A view that should be centred again by
// adjustWeiBoViewPosition has to carry it already.
constexpr long kFlippedViewTag = 301;
constexpr const char* kFlipStateKey = "state";
constexpr double kDegree = 3.14159265358979323846 / 180;

// Turns about the horizontal axis. The m34 entry of -0.0002, that is -1/5000, adds a slight
// perspective, so the tilting view narrows towards its far edge instead of just looking flatter.
platform::Transform3D flipTransform(double degrees) {
    auto t = platform::Transform3D::rotation(degrees * kDegree, 1, 0, 0);
    t.setM34(-0.0002);
    return t;
}
}  // namespace

// Flips a view about its horizontal axis inside a container that covers the grid and is created on
// first use, then reused. A view that already has a parent stays where it is. The status serves
// both as the animation's key and as the value by which the delegate methods recognise it.
void ReaderView::animateView(const std::shared_ptr<platform::View>& view, float fromAngle, float toAngle,
                             const std::string& status) {
    auto container = viewWithTag(kFlipContainerTag);
    if (!container) {
        container = platform::View::create(bounds());
        container->setTag(kFlipContainerTag);
        container->setBackgroundColor(platform::Color::clearColor());
        container->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        addSubview(container);
    }
    if (!view->superview()) {
        container->addSubview(view);
        view->setCenter(
            platform::Point(container->bounds().size.width / 2, container->bounds().size.height / 2));
    }
    platform::Transform3D perspective;
    perspective.setM34(-0.0002);
    view->layer().setTransform(perspective);
    auto flip = platform::BasicAnimation::animationWithKeyPath("transform");
    flip->fromValue = flipTransform(fromAngle);
    flip->toValue = flipTransform(toAngle);
    flip->setDuration(0.5);
    auto group = platform::AnimationGroup::animation();
    group->animations = {flip};
    group->setDuration(0.5);
    // The layer's own transform holds only the perspective, with no rotation. Keeping the finished
    // animation in place is what holds the view at its end angle; without these two settings it
    // would jump back to upright.
    group->setRemovedOnCompletion(false);
    group->setFillMode(platform::FillMode::Forwards);
    group->setValueForKey(kFlipStateKey, status);
    group->setDelegate(std::shared_ptr<platform::LayerAnimationDelegate>(sharedView(), this));
    view->layer().addAnimation(group, status);
}

void ReaderView::animationDidStart(platform::LayerAnimation& animation) {
    if (animation.valueForKey(kFlipStateKey) != std::optional<std::string>("flipOutAuth")) return;
    if (auto container = viewWithTag(kFlipContainerTag)) container->removeFromSuperview();
}

// Finds no container, and does nothing, when animationDidStart has already removed it.
void ReaderView::animationDidStop(platform::LayerAnimation& animation, bool) {
    if (animation.valueForKey(kFlipStateKey) != std::optional<std::string>("flipOutAuth")) return;
    if (auto container = viewWithTag(kFlipContainerTag)) container->removeFromSuperview();
}

void ReaderView::adjustWeiBoViewPosition() {
    auto container = viewWithTag(kFlipContainerTag);
    if (!container) return;
    auto view = container->viewWithTag(kFlippedViewTag);
    if (!view) return;
    // The grid's centre in the container's coordinates.
    const platform::Point centre(bounds().size.width / 2, bounds().size.height / 2);
    view->setCenter(convertPointToView(centre, container.get()));
}

void ReaderView::dataProviderDidFailWithError() {
    if (_busyVController) _busyVController->hide();
}

}  // namespace browser
