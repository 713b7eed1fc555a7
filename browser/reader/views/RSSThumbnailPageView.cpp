/*
 * Builds a page's cells and separator lines from an article group's layout and rescales them to
 * the page on each layout pass. The group is stored before initialize reads it, and the subviews
 * first get their raw portrait coordinates. Later passes compute frames from the stored layout
 * rather than from the current frames, so rounding does not build up over rotations. Cells are
 * paired with articles by index, and line views with layout lines in the same way. A tap on a cell
 * comes back to the page, which passes it to its own delegate.
 */
#include "browser/reader/views/RSSThumbnailPageView.h"

#include <cmath>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/RSSThumbnailPagePictureCell.h"
#include "browser/reader/views/SeparatorLine.h"
#include "browser/reader/views/WeiboThumbnailPageCell.h"
#include "platform/ui/Color.h"

namespace browser {
namespace {

// The lines' fixed portrait reference page.
constexpr double kReferenceWidth = 768;
constexpr double kReferenceHeight = 1004;
constexpr double kThinnestLine = 15;

}  // namespace

std::shared_ptr<RSSThumbnailPageView> RSSThumbnailPageView::create(const platform::Rect& frame,
                                                                   std::shared_ptr<ArticleGroup> group) {
    // The page has to be owned by a shared_ptr before initialize runs, because initCellViews hands
    // sharedView() to the cells as their delegate.
    auto page = std::make_shared<RSSThumbnailPageView>();
    page->initWithFrame(frame);
    page->_articleGroup = std::move(group);
    page->initialize();
    return page;
}

void RSSThumbnailPageView::initialize() {
    const platform::Rect own = frame();
    _isLandscape = own.size.width > own.size.height;
    _lineViews.reserve(3);
    _cellViews.reserve(3);
    setAutoresizesSubviews(true);
    setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    setBackgroundColor(platform::Color::clearColor());
    initCellViews();
    initLineViews();
}

void RSSThumbnailPageView::initCellViews() {
    if (!_articleGroup || _articleGroup->articles().empty()) return;
    auto self = std::dynamic_pointer_cast<ThumbnailPageCellDelegate>(sharedView());
    for (const auto& item : _articleGroup->articles()) {
        // A null article gets an empty layout but still takes a slot in _cellViews, which keeps
        // cell i matched to article i. The portrait frame is used even on a landscape page;
        // layoutCellViews replaces it once the page is laid out.
        const _tagArticleLayout portrait = item ? item->layout.portraitLayout : _tagArticleLayout{};
        const LayoutRect f = portrait.frame.frame;
        const platform::Rect cellFrame(f.x, f.y, f.width, f.height);
        std::shared_ptr<ThumbnailPageCell> cell;
        if (portrait.style == 2) {
            cell = WeiboThumbnailPageCell::create(cellFrame, item);
        } else if (portrait.style == 1) {
            cell = RSSThumbnailPagePictureCell::create(cellFrame, item);
        } else {
            cell = RSSThumbnailPageCell::create(cellFrame, item);
        }
        cell->setDelegate(self);
        addCellView(cell);
    }
}

void RSSThumbnailPageView::initLineViews() {
    if (!_articleGroup) return;
    const _tagThumbnailLayout& layout = _articleGroup->layout;
    // No more than five lines are made, however large linesCount is.
    for (int i = 0; i < layout.linesCount && i < 5; ++i) {
        const LayoutRect f = layout.portraitLines[i].frame;
        addLineView({f.x, f.y, f.width, f.height}, layout.portraitLines[i].lineType);
    }
}

void RSSThumbnailPageView::addLineView(const platform::Rect& frame, int type) {
    auto line = SeparatorLine::create(frame);
    line->setLineType(type);
    _lineViews.push_back(line);
    addSubview(line);
}

void RSSThumbnailPageView::addCellView(const std::shared_ptr<ThumbnailPageCell>& cell) {
    _cellViews.push_back(cell);
    addSubview(cell);
}

void RSSThumbnailPageView::layoutSubviews() {
    const platform::Rect own = frame();
    // The orientation is worked out again here, so a value given to setLandscape lasts until the
    // next layout pass. A square page counts as portrait.
    _isLandscape = own.size.width > own.size.height;
    layoutLineViews();
    layoutCellViews();
}

void RSSThumbnailPageView::layoutCellViews() {
    // With more cells than articles the index below would run past the articles, so the whole pass
    // is skipped.
    if (_cellViews.empty() || !_articleGroup || _cellViews.size() > _articleGroup->articles().size()) return;
    const platform::Size size = bounds().size;
    for (std::size_t i = 0; i < _cellViews.size(); ++i) {
        const auto& cell = _cellViews[i];
        if (cell->superview().get() != this) continue;  // lifted out for an animation
        const auto& item = _articleGroup->articles()[i];
        if (!item) continue;
        const _tagArticleLayout& layout = _isLandscape ? item->layout.landscapeLayout : item->layout.portraitLayout;
        const LayoutRect f = layout.frame.frame;
        const LayoutRect r = layout.frame.referFrame;
        // A layout without a reference size leaves the cell where it is.
        if (r.width == 0 || r.height == 0) continue;
        // With a reference width of 768 on a page 1024 wide, x = 100 gives 133.33 and is cut to
        // 133.
        cell->setFrame({std::trunc(f.x * size.width / r.width), std::trunc(f.y * size.height / r.height),
                        std::trunc(f.width * size.width / r.width), std::trunc(f.height * size.height / r.height)});
    }
}

void RSSThumbnailPageView::layoutLineViews() {
    if (_lineViews.empty() || !_articleGroup ||
        static_cast<long>(_lineViews.size()) > _articleGroup->layout.linesCount)
        return;
    const platform::Size size = bounds().size;
    const _tagThumbnailLayout& layout = _articleGroup->layout;
    for (std::size_t i = 0; i < _lineViews.size(); ++i) {
        double x, y, w, h;
        if (_isLandscape) {
            // Stored transposed against the portrait reference.
            const LayoutRect f = layout.landscapeLines[i].frame;
            // On a 1024 by 748 page, a stored line {0, 502, 768, 1} becomes x = 512, y = 0, w = 1,
            // h = 748: a horizontal line in the stored form stands upright on the page.
            x = f.y * size.width / kReferenceHeight;
            y = f.x * size.height / kReferenceWidth;
            w = f.height * size.width / kReferenceHeight;
            h = f.width * size.height / kReferenceWidth;
        } else {
            const LayoutRect f = layout.portraitLines[i].frame;
            x = f.x * size.width / kReferenceWidth;
            y = f.y * size.height / kReferenceHeight;
            w = f.width * size.width / kReferenceWidth;
            h = f.height * size.height / kReferenceHeight;
        }
        x = std::trunc(x);
        y = std::trunc(y);
        w = std::trunc(w);
        h = std::trunc(h);
        // A line thinner than 15 is widened around its centre. The upright line above, at x = 512
        // with w = 1, moves left by 7 to 505 and becomes 15 wide.
        if (w < kThinnestLine) {
            x -= std::trunc((kThinnestLine - w) / 2);
            w = kThinnestLine;
        }
        if (h < kThinnestLine) {
            y -= std::trunc((kThinnestLine - h) / 2);
            h = kThinnestLine;
        }
        _lineViews[i]->setFrame({x, y, w, h});
    }
}

std::shared_ptr<RSSThumbnailPageCell> RSSThumbnailPageView::findCellForArticle(const Article& item) const {
    for (const auto& cell : _cellViews) {
        // Picture cells pass this cast because they derive from RSSThumbnailPageCell. The first
        // equal article wins, and null means that no cell matched.
        auto feedCell = std::dynamic_pointer_cast<RSSThumbnailPageCell>(cell);
        if (feedCell && feedCell->article() && feedCell->article()->isEqualToArticle(item)) return feedCell;
    }
    return nullptr;
}

void RSSThumbnailPageView::ThumbnailPageCellClick(ThumbnailPageCell& cell) {
    // The delegate is held weakly, so a tap that arrives after it has gone is dropped.
    if (auto delegate = _delegate.lock()) delegate->rssThumbnailPageViewDidSelectCell(*this, cell);
}

}  // namespace browser
