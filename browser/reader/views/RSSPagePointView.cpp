/*
 * Spreads the points evenly over the strip and computes the marker's place from the same width and
 * point size. The points stop at kMostPoints while the marker still has a place for every page, so
 * with many pages it can stand between two points.
 */
#include "browser/reader/views/RSSPagePointView.h"

#include <algorithm>

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"

namespace browser {
namespace {
constexpr double kPoint = 5;
}

void RSSPagePointView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    setAutoresizesSubviews(false);
}

void RSSPagePointView::setTotalPage(int total) {
    if (total == _totalPage) return;
    const int old = _totalPage;
    _totalPage = total;
    if (old <= kMostPoints - 1) setNeedsDisplay();
}

// Gives the centre of a page's place: with 5 pages on a width of 100, page 0 is at 2.5 and page 4
// at 2.5 + 4 * 95 / 4 = 97.5.
platform::Point RSSPagePointView::locationForPage(int page) const {
    const double width = bounds().size.width;
    if (_totalPage < 2) return {(width - kPoint) / 2, 0};
    return {kPoint / 2 + page * (width - kPoint) / (_totalPage - 1), 0};
}

std::vector<double> RSSPagePointView::pointPositions(int totalPage, double width) {
    // A single point goes in the middle; this also keeps count - 1 below from being 0.
    if (totalPage < 2) return {(width - kPoint) / 2};
    const int count = std::min(totalPage, kMostPoints);
    std::vector<double> positions;
    // These are left edges, not centres: 5 points on a width of 100 start at 0, 23.75, 47.5, 71.25
    // and 95.
    for (int i = 0; i < count; ++i) positions.push_back(i * (width - kPoint) / (count - 1));
    return positions;
}

void RSSPagePointView::drawRect(const platform::Rect& rect) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(platform::Color::lightGrayColor());
    const double y = (rect.size.height - kPoint) / 2;
    for (double x : pointPositions(_totalPage, rect.size.width)) ctx->fillEllipseInRect({x, y, kPoint, kPoint});
}

}  // namespace browser
