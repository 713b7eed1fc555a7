/*
 * Lays out a range of text in a column, then replaces the layout's line positions with its own
 * spacing, adds picture views over the placeholders and draws the lines. buildFrame() drives this
 * and must run before there is anything to draw. It fills _arrayOfLineYs and _offsetLineY, which
 * attachImages() and drawRect() both read to turn y-up positions into view coordinates. Picture
 * views come from a weakly held factory and are handed back to it on rebuilding or destruction.
 */
#include "browser/reader/detail/RSSColumnView.h"

#include <cassert>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace browser {

namespace {
// Lines whose glyphs (plus 4) are taller than this hold a picture.
constexpr double kPictureLineHeight = 40;
// Lines indented further than this begin a paragraph.
constexpr double kParagraphIndent = 20;
}  // namespace

RSSColumnView::~RSSColumnView() {
    // The picture views go with the column; the factory still cancels their work.
    if (auto factory = _factory.lock())
        for (auto& view : _imgViews) factory->releaseImageView(view);
}

platform::Utf16Range RSSColumnView::buildFrame(const std::shared_ptr<platform::Framesetter>& framesetter,
                                               platform::Utf16Range rngToRender,
                                               const RSSCTImageList& images) {
    assert(framesetter);
    if (!framesetter) return {rngToRender.location, 0};
    platform::Rect f = frame();
    _frmCT = framesetter->createFrame(rngToRender, {0, 0, f.size.width, f.size.height});
    double h = f.size.height;
    // Line positions are measured from the old height, so this must precede setFrame(). If 400
    // grows to 460, _offsetLineY is 60 and lifts every stored position to suit the taller column.
    double newHeight = calculateLineYs();
    _offsetLineY = newHeight - h;
    setFrame({f.origin.x, f.origin.y, f.size.width, newHeight});
    // Needs the new frame height as well as the line records and offset computed above.
    attachImages(images);
    setNeedsDisplay();
    // The range that actually fitted, which can be shorter than the one requested.
    return _frmCT->visibleStringRange();
}

// Stacks lines downwards from height in y-up coordinates and returns the height they need. Text
// lines take heightOfLine, picture lines their own height plus spacing. With height 400, line
// height 24, space 5 and two unindented text lines, the positions are 376 and 347 and the result
// is 29 + 24 + 5 + 4 = 62. Positions may fall below zero when the text needs more room than
// height.
double RSSColumnView::placeLines(const std::vector<RSSLineMetrics>& lines, double height, double heightOfLine,
                                 double space, std::vector<RSSLineRecord>& records) {
    records.clear();
    if (lines.empty()) return 0;
    double y = height;
    double firstHeight = 0;
    bool header = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        double d = lines[i].ascent + lines[i].descent + 4;
        bool picture = d > kPictureLineHeight;
        double lineHeight = picture ? d + 2 * space : heightOfLine;
        y -= lineHeight;
        if (i == 0) {
            firstHeight = lineHeight;
            // Decided by the first line alone; every record carries the same value, and it doubles
            // the closing gap below.
            header = lines[0].originX > kParagraphIndent;
        }
        records.push_back({picture, header, lines[i].originX, y});
        if (i + 1 < lines.size()) {
            // The gap belongs to the line that follows: a paragraph start gets double space, and
            // leaving a picture adds two more.
            y -= lines[i + 1].originX > kParagraphIndent ? 2 * space : space;
            if (picture) y -= 2 * space;
        }
    }
    double gap = header ? 2 * space : space;
    return std::ceil(records.front().kPositionY - records.back().kPositionY + firstHeight + gap) + 4;
}

double RSSColumnView::calculateLineYs() {
    std::vector<RSSLineMetrics> metrics;
    if (_frmCT)
        for (const auto& line : _frmCT->lines()) {
            auto b = line.typographicBounds();
            metrics.push_back({b.ascent, b.descent, line.baselineOrigin().x});
        }
    return placeLines(metrics, frame().size.height, _heightOfLine, _spacebetweenLines, _arrayOfLineYs);
}

// Measures with the layout's own baselines, not placeLines(), so the result can differ from the
// height buildFrame() sets. Baselines at 380 and 340 with a first line of 15 + 5 give 40 + 20 + 8
// = 68.
double RSSColumnView::getHeightOfFrame(const platform::TextFrame& frame) {
    const auto& lines = frame.lines();
    if (lines.empty()) return 0;
    const std::vector<platform::Point> origins = frame.lineOrigins();  // y upwards
    const platform::TypographicBounds first = lines.front().typographicBounds();
    return std::ceil(origins.front().y - origins.back().y + first.ascent + first.descent + 4 + 4);
}

platform::Size RSSColumnView::calculateSize(const platform::Framesetter& framesetter, size_t pos,
                                            double maxWidth, double maxHeight) {
    auto frame = framesetter.createFrame({pos, 0}, {0, 0, maxWidth, maxHeight});
    return {maxWidth, frame ? getHeightOfFrame(*frame) : 0};
}

// Also runs at the start of attachImages(), so building a column again does not stack a second set
// of views. If the factory is gone, the views are merely detached.
void RSSColumnView::cleanUp() {
    auto factory = _factory.lock();
    for (auto& view : _imgViews) {
        view->removeFromSuperview();
        if (factory) factory->releaseImageView(view);
    }
    _imgViews.clear();
}

void RSSColumnView::attachImages(const RSSCTImageList& images) {
    cleanUp();
    if (images.empty() || !_frmCT) return;
    long start = static_cast<long>(_frmCT->visibleStringRange().location);
    // One cursor runs through the pictures alongside the lines, which relies on ascending offsets.
    // Pictures before this column are passed over, as is a leading front picture with offset -1.
    size_t current = 0;
    while (current < images.size() && images[current]->offset() < start) ++current;
    if (current == images.size()) return;
    auto factory = _factory.lock();
    const auto& lines = _frmCT->lines();
    double columnHeight = frame().size.height;
    for (size_t i = 0; i < lines.size() && i < _arrayOfLineYs.size() && current < images.size(); ++i) {
        for (const auto& run : lines[i].glyphRuns()) {
            if (current >= images.size()) break;
            if (!run.isPlaceholder()) continue;
            long offset = images[current]->offset();
            platform::Utf16Range r = run.stringRange();
            if (offset < static_cast<long>(r.location) || offset >= static_cast<long>(r.end())) continue;
            auto b = run.typographicBounds();
            double width = b.width, height = b.ascent + b.descent;
            double x = lines[i].baselineOrigin().x + lines[i].offsetForStringIndex(r.location);
            double yLine = _arrayOfLineYs[i].kPositionY + _offsetLineY;
            // A picture on the first line is pinned to the top edge. Elsewhere y is flipped: in a
            // 460 high column, a line at 160 with a picture 120 high gives a top of 180.
            platform::Rect rect = i == 0 ? platform::Rect(x, 0, width, height)
                                         : platform::Rect(x, columnHeight - yLine - height, width, height);
            if (factory)
                if (auto view = factory->createImageViewWithFrame(rect, images[current]->url())) {
                    addSubview(view);
                    _imgViews.push_back(view);
                }
            // Advances even if no view was made, so the next placeholder is matched with the next
            // picture.
            ++current;
        }
    }
}

void RSSColumnView::drawRect(const platform::Rect&) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || !_frmCT) return;
    // Lines are drawn at their own baselines: the y-up positions are converted to the view's y-down space.
    double height = bounds().size.height;
    ctx->setTextMatrix(platform::AffineTransform());
    bool pictureMet = false;
    const auto& lines = _frmCT->lines();
    for (size_t i = 0; i < lines.size() && i < _arrayOfLineYs.size(); ++i) {
        const RSSLineRecord& record = _arrayOfLineYs[i];
        double y = record.kPositionY + _offsetLineY;
        if (record.kIsPicture) pictureMet = true;
        // In a column that grew, the first picture line and all lines after it rise by half the
        // growth. With height 460, position 100 and offset 60, y becomes 190 and the baseline is
        // drawn at 270 rather than 300.
        if (pictureMet && _offsetLineY > 0) y += 0.5 * _offsetLineY;
        ctx->setTextPosition(record.kPositionX, height - y);
        lines[i].draw(*ctx);
    }
}

}  // namespace browser
