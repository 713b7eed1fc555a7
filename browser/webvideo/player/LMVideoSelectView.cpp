/*
 * Shows a table of videos over the player, marks the one being played and hands a pick to a
 * delegate held weakly. setVideoItems must come before setPlayingItem, because the playing row is
 * found by searching the stored items; both reload the table, whose cells read _itemsData and
 * _currentIndex. Scrolling and timed closing run later on the main run loop through weak
 * references, so they do nothing once the view is gone. A pick closes the list when the delegate
 * accepts it.
 */
#include "browser/webvideo/player/LMVideoSelectView.h"

#include "browser/webvideo/player/LMVideoItem.h"
#include "browser/webvideo/player/TFPlayerImages.h"
#include "platform/base/URL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {
constexpr long kLineTag = 0x4C494E45;  // the row's line picture
}

// Episodes are matched by this path alone, so two addresses with different hosts or queries but
// the same path /v/12.html count as the same video.
std::optional<std::string> LMVideoURLPath(const std::string& url) {
    if (url.empty()) return std::nullopt;
    auto parsed = platform::URL::URLWithString(url);
    if (!parsed) return std::nullopt;
    return parsed->path();
}

void LMVideoSelectView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    _bgImageView = platform::ImageView::create();
    _bgImageView->setImage(TFStretchableImage("TFMoviePlayer.bundle/bg_pick.png", 20, 20));
    _bgImageView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(_bgImageView);
    _tableView = platform::TableView::create({}, platform::TableViewStyle::Plain);
    auto self = std::static_pointer_cast<LMVideoSelectView>(sharedView());
    _tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    _tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    _tableView->setBackgroundColor(platform::Color::clearColor());
    _tableView->setSeparatorColor(platform::Color::clearColor());
    addSubview(_tableView);
}

// _currentIndex keeps its old value here, so setPlayingItem has to follow to mark the right row.
void LMVideoSelectView::setVideoItems(const std::vector<std::shared_ptr<LMVideoItem>>& items) {
    _itemsData = items;
    _tableView->reloadData();
}

void LMVideoSelectView::setPlayingItem(const std::shared_ptr<LMVideoItem>& item) {
    _playingItem = item;
    const auto playing = item ? LMVideoURLPath(item->siteUrl()) : std::nullopt;
    if (playing) {
        for (size_t i = 0; i < _itemsData.size(); ++i) {
            const auto path = LMVideoURLPath(_itemsData[i]->siteUrl());
            // There is no break: with duplicate paths the last match wins, and without a match the
            // earlier index stays.
            if (path && *path == *playing) _currentIndex = i;
        }
    }
    _tableView->reloadData();
    _tableView->setNeedsLayout();
    std::weak_ptr<LMVideoSelectView> weak = std::static_pointer_cast<LMVideoSelectView>(sharedView());
    // The row is copied, so a later change of _currentIndex does not redirect this scroll.
    // scrollToIndex checks it again because the items may change within the 0.1 s.
    const size_t row = _currentIndex;
    platform::RunLoop::main().postAfter(0.1, [weak, row] {
        if (auto self = weak.lock()) self->scrollToIndex(row);
    });
}

void LMVideoSelectView::scrollToIndex(size_t row) {
    if (row >= _itemsData.size()) return;
    _tableView->scrollToRowAtIndexPath(platform::IndexPath::indexPathForRow(static_cast<long>(row), 0),
                                       platform::TableViewScrollPosition::Middle, false);
}

void LMVideoSelectView::layoutSubviews() {
    platform::View::layoutSubviews();
    _tableView->setFrame({1, 63, 180, 604});
    _bgImageView->setFrame({1, 63, 180, 604});
    // Every pass schedules a close and none is cancelled: the list closes 5 s after its first layout.
    std::weak_ptr<LMVideoSelectView> weak = std::static_pointer_cast<LMVideoSelectView>(sharedView());
    platform::RunLoop::main().postAfter(kAutoCloseDelay, [weak] {
        if (auto self = weak.lock()) self->disappear();
    });
}

void LMVideoSelectView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    // Both sides are in this view's coordinates. The table covers x from 1 to 181 and y from 63 to
    // 667, so a touch at (300, 200) closes the list and is not passed on.
    if (!touches.empty() && !_tableView->frame().containsPoint(touches.front()->locationInView(this))) {
        disappearAnimated(true);
        return;
    }
    platform::View::touchesEnded(touches, event);
}

void LMVideoSelectView::disappearAnimated(bool animated) {
    // A view without a superview has nothing to close; timed closes from layoutSubviews that come
    // after the list was removed end here.
    if (!superview()) return;
    // The animation blocks hold this strong reference, so the view lives until it is removed even
    // if the superview had the last one.
    auto self = sharedView();
    if (animated) {
        platform::ViewAnimation::animateWithDuration(
            0.3, 0, 0, [self] { self->setHidden(true); }, [self](bool) { self->removeFromSuperview(); });
    } else {
        setHidden(true);
        removeFromSuperview();
    }
}

// Only clears the hidden flag; the caller must have added the view to a superview.
void LMVideoSelectView::showAnimated(bool animated) {
    auto self = sharedView();
    if (animated)
        platform::ViewAnimation::animateWithDuration(0.3, [self] { self->setHidden(false); });
    else
        setHidden(false);
}

long LMVideoSelectView::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_itemsData.size());
}

std::shared_ptr<platform::TableViewCell> LMVideoSelectView::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
    const size_t row = static_cast<size_t>(ip.row);
    // A dequeued cell still has the look of its last row, so what varies is set again for every
    // row, in both branches below.
    cell->setBackgroundColor(platform::Color::clearColor());
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    auto label = cell->textLabel();
    label->setText(row < _itemsData.size() ? _itemsData[row]->title() : std::string());
    label->setFont(platform::Font::systemFontOfSize(17));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(platform::Color::clearColor());
    // A reused row keeps one line picture: the previous one is replaced.
    if (auto old = cell->viewWithTag(kLineTag)) old->removeFromSuperview();
    // Starts at 59 and is 1 high, so it fills the last point of the 60-point row.
    auto line = platform::ImageView::create({0, 59, table.bounds().width(), 1});
    line->setImage(TFStretchableImage("TFMoviePlayer.bundle/bg_pick_line.png", 1, 0));
    line->setTag(kLineTag);
    cell->addSubview(line);
    if (row == _currentIndex) {
        label->setTextColor(platform::Color::rgba(106 / 255.0, 197 / 255.0, 1.0, 1.0));
        cell->imageView()->setImage(TFPlayerImage("TFMoviePlayer.bundle/bg_pick_arrow.png"));
    } else {
        label->setTextColor(platform::Color::whiteColor());
        cell->imageView()->setImage(nullptr);
    }
    return cell;
}

void LMVideoSelectView::tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& ip) {
    const size_t row = static_cast<size_t>(ip.row);
    if (row >= _itemsData.size()) return;
    auto d = _delegate.lock();
    // Without a delegate, or when it answers false, the list stays open.
    if (d && d->didSelectedByItem(_itemsData[row])) disappearAnimated(true);
}

}  // namespace browser
