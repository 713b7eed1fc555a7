/*
 * Shows a strip of thumbnails that scrolls sideways, with one of them marked as selected.
 * reloadData asks the data source for addresses, count and cell size, builds a cell for each
 * picture and then lays the cells out. A tap runs from the cell's recognizer through
 * handleTouchUpInside to the strip's navigateToControlCell, which clears the other cells and tells
 * the strip's own delegate the index. Selection from outside comes in by setSelectedCellByIndex,
 * which scrolls as well but does not notify that delegate.
 */
#include "browser/reader/views/RSSImageStoryNavigationControl.h"

#include <cmath>

#include "platform/base/Format.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

namespace {
constexpr int kDefaultCellWidth = 102;
constexpr int kDefaultCellHeight = 66;
constexpr int kCellGap = 2;

bool endsWith(const std::string& s, const std::string& tail) {
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// ---- cell ----

void RSSImageStoryNavigationControlCell::initWithFrame(const platform::Rect& frame) {
    platform::Control::initWithFrame(frame);
    // The picture is inset by one point on each side, so a 102 by 66 cell holds a 100 by 64
    // picture and its background shows as the border.
    _urlImageView = UrlImageView::create({1, 1, frame.size.width - 2, frame.size.height - 2});
    _urlImageView->setBackgroundColor(platform::Color::blackColor());
    _urlImageView->setContentMode(platform::ContentMode::ScaleAspectFit);
    _urlImageView->setDelegate(std::static_pointer_cast<RSSImageStoryNavigationControlCell>(sharedView()));
    addSubview(_urlImageView);
    _activeIndicator =
        platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::White);
    _activeIndicator->setFrame({frame.size.width / 2 - 10, frame.size.height / 2 - 10, 20, 20});
    _activeIndicator->startAnimating();
    addSubview(_activeIndicator);
    // The cell owns the recognizer, so a strong pointer in its block would form a cycle and the
    // cell would never be freed.
    std::weak_ptr<RSSImageStoryNavigationControlCell> weak =
        std::static_pointer_cast<RSSImageStoryNavigationControlCell>(sharedView());
    _tapGestureRecognizer = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) self->handleTouchUpInside();
    });
    addGestureRecognizer(_tapGestureRecognizer);
    setBackgroundColor(platform::Color::blackColor());
}

RSSImageStoryNavigationControlCell::~RSSImageStoryNavigationControlCell() {
    if (_urlImageView) _urlImageView->setDelegate({});
    if (_tapGestureRecognizer) removeGestureRecognizer(_tapGestureRecognizer.get());
}

void RSSImageStoryNavigationControlCell::reloadData() {
    if (auto source = _dataSource.lock()) setImageUrl(source->urlForControlCell(*this));
}

void RSSImageStoryNavigationControlCell::setImageUrl(const std::string& url) {
    // An empty address is ignored and the cell keeps the address it has.
    if (url.empty()) return;
    _urlForImage = url;
    _urlImageView->setStrUrl(url);
}

void RSSImageStoryNavigationControlCell::setSelected(bool selected) {
    platform::Control::setSelected(selected);
    setNeedsLayout();
    // Called directly so that the border colour changes at once and does not wait for the next
    // layout pass.
    layoutSubviews();
}

void RSSImageStoryNavigationControlCell::layoutSubviews() {
    // The selected thumbnail gets a 1-point white frame.
    setBackgroundColor(isSelected() ? platform::Color::whiteColor() : platform::Color::blackColor());
}

void RSSImageStoryNavigationControlCell::handleTouchUpInside() {
    // The cell marks itself before reporting, and the strip relies on this: it clears the other
    // cells and leaves this one alone.
    setSelected(true);
    if (auto d = _delegate.lock()) d->navigateToControlCell(*this);
}

void RSSImageStoryNavigationControlCell::imageIsFinishedDownLoad(long) {
    // The spinner is dropped after the first finished download, so later ones find null here and
    // return.
    if (!_activeIndicator) return;
    _activeIndicator->stopAnimating();
    _activeIndicator->removeFromSuperview();
    _activeIndicator.reset();
}

// ---- strip ----

RSSImageStoryNavigationControl::~RSSImageStoryNavigationControl() {
    if (_scrollView) _scrollView->setDelegate({});
}

void RSSImageStoryNavigationControl::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto bg = platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/pic_slidebg.png");
    _bgView = platform::ImageView::create({0, 0, frame.size.width, frame.size.height});
    if (bg) _bgView->setImage(bg->stretchableImage(10, 0));
    addSubview(_bgView);
    _scrollView = platform::ScrollView::create({0, 0, frame.size.width, frame.size.height});
    _scrollView->setDirectionalLockEnabled(true);
    _scrollView->setPagingEnabled(false);
    _scrollView->setDelegate(std::static_pointer_cast<RSSImageStoryNavigationControl>(sharedView()));
    addSubview(_scrollView);
}

// Puts a size folder before the first path part that ends in one of the four spellings:
// "pics/a/b.jpg" becomes "pics/a/dr/102_66_70/b.jpg". An address without such a part comes back
// unchanged. The size written is the default one, whatever cell size the data source asks for.
std::string RSSImageStoryNavigationControl::thumbnailUrl(const std::string& url) {
    size_t start = 0;
    while (start <= url.size()) {
        size_t end = url.find('/', start);
        if (end == std::string::npos) end = url.size();
        std::string part = url.substr(start, end - start);
        if (endsWith(part, "jpg") || endsWith(part, "JPG") || endsWith(part, "png") ||
            endsWith(part, "PNG")) {
            std::string out = url;
            out.insert(url.find(part),
                       platform::stringWithFormat("dr/%d_%d_70/", kDefaultCellWidth, kDefaultCellHeight));
            return out;
        }
        start = end + 1;
    }
    return url;
}

void RSSImageStoryNavigationControl::reloadData() {
    // The addresses must be fetched first, because reloadDataSource builds the cells from
    // _urlList.
    if (auto d = _dataSource.lock()) _urlList = d->imagesUrlListForNavigationControl(*this);
    reloadDataSource();
    setNeedsLayout();
    layoutSubviews();
}

void RSSImageStoryNavigationControl::reloadDataSource() {
    auto source = _dataSource.lock();
    if (!source) return;
    _countOfCells = source->numberOfCellsInNavigationControl(*this);
    _cellWidth = source->widthOfCellInNavigationControl(*this).value_or(0);
    _cellHeight = source->heightOfCellInNavigationControl(*this).value_or(0);
    if (_countOfCells < 1) return;
    for (auto& cell : _arrayOfCell) cell->removeFromSuperview();
    _arrayOfCell.clear();
    // A size the data source does not give counts as 0, and one missing side replaces both, so a
    // given width is not paired with the default height.
    if (_cellWidth == 0 || _cellHeight == 0) {
        _cellWidth = kDefaultCellWidth;
        _cellHeight = kDefaultCellHeight;
    }
    auto self = std::static_pointer_cast<RSSImageStoryNavigationControl>(sharedView());
    // Stops at the shorter of count and address list: a count of 5 with 3 addresses makes 3 cells.
    for (int i = 0; i < _countOfCells && static_cast<size_t>(i) < _urlList.size(); ++i) {
        auto cell = RSSImageStoryNavigationControlCell::create(
            {0, 10, static_cast<double>(_cellWidth), static_cast<double>(_cellHeight)});
        cell->setImageUrl(thumbnailUrl(_urlList[static_cast<size_t>(i)]));
        cell->setDelegate(self);
        _arrayOfCell.push_back(cell);
    }
    // Marks the first cell without going through a tap, so the delegate hears nothing of this
    // selection.
    if (!_arrayOfCell.empty()) _arrayOfCell.front()->setSelected(true);
    // Brought down to the cells really built, since layoutSubviews computes the content width from
    // it.
    _countOfCells = static_cast<int>(_arrayOfCell.size());
}

void RSSImageStoryNavigationControl::layoutSubviews() {
    const platform::Size size = bounds().size;
    _bgView->setFrame({0, 0, size.width, size.height});
    if (_countOfCells < 1) return;
    // Each cell counts with its gap, the last one included: 5 default cells take 5 * 104 = 520.
    const double total = (_cellWidth + kCellGap) * static_cast<double>(_countOfCells);
    _scrollView->setContentSize({total, size.height});
    _scrollView->setFrame({0, 0, size.width, size.height});
    double x0 = 0;
    if (total > size.width) {
        _scrollView->setScrollEnabled(true);
    } else if (total < size.width) {
        _scrollView->setContentOffset({0, 0}, false);
        _scrollView->setScrollEnabled(false);
        // A strip that fits is centred on whole points: 2 default cells in a width of 320 take 208
        // and start at 56.
        x0 = std::trunc((size.width - total) * 0.5);
    }
    for (size_t i = 0; i < _arrayOfCell.size(); ++i) {
        auto& cell = _arrayOfCell[i];
        // New cells join the scroll view at their first layout; the test keeps later passes from
        // adding them again.
        if (!cell->isDescendantOfView(this)) _scrollView->addSubview(cell);
        platform::Rect f = cell->frame();
        f.origin.x = x0 + static_cast<double>(i) * (_cellWidth + kCellGap);
        cell->setFrame(f);
    }
}

// An index outside the strip is ignored and leaves the selection as it was.
void RSSImageStoryNavigationControl::setSelectedCellByIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _arrayOfCell.size()) return;
    auto& cell = _arrayOfCell[static_cast<size_t>(index)];
    for (auto& other : _arrayOfCell)
        if (other != cell) other->setSelected(false);
    if (_scrollView->isScrollEnabled()) {
        const double offset = _scrollView->contentOffset().x;
        const double ox = std::trunc(offset);
        const double width = _scrollView->bounds().size.width;
        const double room = std::trunc(_scrollView->contentSize().width - (ox + width));
        const double half = std::trunc(width * 0.5);
        // d is the scroll distance that brings the cell's left edge to the middle, and room is
        // what is left to the right. With 10 default cells, width 320 and offset 0, room is 720.
        // Cell 4 at 416 gives d = 256 and scrolls to 256; cell 9 at 936 gives 776 and stops at
        // 720; cell 1 at 104 gives -56 and stays at 0.
        const double d = std::trunc(cell->frame().origin.x) - half - ox;
        double x;
        if (d >= 1)
            x = d < room ? offset + d : offset + room;
        else
            x = ox > -d ? offset + d : 0;
        _scrollView->setContentOffset({x, _scrollView->contentOffset().y}, true);
    }
    cell->setSelected(true);
}

void RSSImageStoryNavigationControl::navigateToControlCell(RSSImageStoryNavigationControlCell& cell) {
    int index = -1;
    for (size_t i = 0; i < _arrayOfCell.size(); ++i) {
        if (_arrayOfCell[i].get() == &cell)
            index = static_cast<int>(i);
        else
            _arrayOfCell[i]->setSelected(false);
    }
    // The index is still -1 when the cell is not one of this strip's, and then nothing is
    // reported.
    if (index < 0) return;
    if (auto d = _navigationControldelegate.lock()) d->navigationControlDidSelectAtIndex(*this, index);
}

}  // namespace browser
