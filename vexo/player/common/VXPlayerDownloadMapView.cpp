/*
 * Turns an engine record of downloaded pieces into bands and hairlines and paints them. Each draw
 * asks the replaceable query to fill the shared buffer, works out the shapes from that buffer, the
 * slider value and the finished flag, and merges close hairlines before filling. Notifications set
 * the finished flag, while the owner supplies the hash and the slider value. The buffer holds just
 * the latest answer, so it has to be used before another query overwrites it.
 */
#include "vexo/player/common/VXPlayerDownloadMapView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"

namespace vexo {
namespace {

constexpr double kAlpha = 0.23;

int facadeQuery(const std::string& hash, std::uint8_t* buffer, std::uint32_t* length) {
    return VexoNet::sharedVexoNet()->queryBitInfoWithHash(hash, buffer, length);
}

// Atomic, so a query can be swapped while another thread loads it; a function-local static is also
// ready whenever it is first used.
std::atomic<VXPlayerDownloadMapView::BitInfoQuery>& query() {
    static std::atomic<VXPlayerDownloadMapView::BitInfoQuery> current{&facadeQuery};
    return current;
}

// The process-wide record buffer, allocated at the first draw.
std::uint8_t* sharedBuffer() {
    static std::vector<std::uint8_t> buffer(VXPlayerDownloadMapView::kBitInfoBufferSize);
    return buffer.data();
}

}  // namespace

// A null query puts the facade's back, so the stored pointer can be called without a check.
void VXPlayerDownloadMapView::setBitInfoQuery(BitInfoQuery q) { query() = q ? q : &facadeQuery; }
void VXPlayerDownloadMapView::resetBitInfoQuery() { query() = &facadeQuery; }
int VXPlayerDownloadMapView::queryBitInfo(const std::string& hash, std::uint8_t* buffer,
                                          std::uint32_t* length) {
    return query().load()(hash, buffer, length);
}
std::uint8_t* VXPlayerDownloadMapView::sharedBitInfoBuffer() { return sharedBuffer(); }

// Both observers capture a bare this, so they must be gone before the view is; this is also the
// owner key they were registered under.
VXPlayerDownloadMapView::~VXPlayerDownloadMapView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void VXPlayerDownloadMapView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        VXNN_CurrentFileDownLoadFinish, nullptr,
        [this](const platform::Notification& n) { fileDownLoadFinishBegin(n); }, this);
    center->addObserver(
        OneTaskDownloadFinished, nullptr, [this](const platform::Notification& n) { taskDownLoadFinish(n); },
        this);
}

void VXPlayerDownloadMapView::updateWithSliderValue(float value) {
    _sliderValue = value;
    setNeedsDisplay();
}

// Only stores the flag, so the change shows at the next draw. A post without a bool object counts
// as not finished.
void VXPlayerDownloadMapView::fileDownLoadFinishBegin(const platform::Notification& notification) {
    auto finished = notification.objectAs<bool>();
    _bDownLoadFinished = finished && *finished;
}

void VXPlayerDownloadMapView::taskDownLoadFinish(const platform::Notification& notification) {
    auto hash = notification.objectAs<std::string>();
    // The played task's finish marks the file complete; any other task's, or one without a hash, clears it.
    _bDownLoadFinished = hash && _downloadRecordHash && *hash == *_downloadRecordHash;
}

// Example: width 200, 80 pieces and slider 0.25 give 10 bytes, each 20 wide, and a start at byte
// floor(2.5) + 2 = 4. If bytes 4 and 5 are 0xFF they make one band from 80 to 120; a byte 6 of
// 0xA0 then adds lines at 120 and 125.
VXPlayerDownloadMapView::Shapes VXPlayerDownloadMapView::shapesForBitInfo(const std::uint8_t* info,
                                                                          std::size_t length,
                                                                          platform::Size size,
                                                                          float sliderValue, bool finished) {
    Shapes shapes;
    const double width = size.width, height = size.height;
    if (finished) {
        shapes.bands.push_back({1, 0, width - 1, height});
        return shapes;
    }
    // Also keeps the subtraction below from wrapping and the piece count's four bytes within the
    // record.
    if (length <= kBitFieldOffset) return shapes;
    std::uint32_t pieces = 0;
    // Copied because the count need not be aligned in the byte buffer; it is taken in the
    // machine's own byte order.
    std::memcpy(&pieces, info + kPieceCountOffset, sizeof pieces);
    // Whole bytes of the bit field, never beyond what the buffer holds.
    const std::size_t bytes = std::min<std::size_t>(pieces / 8, length - kBitFieldOffset);
    // Fewer than 8 pieces end here, which also keeps zero out of the divisions below. Pieces
    // beyond the last whole byte are not drawn: 83 pieces still give 10 bytes.
    if (bytes == 0) return shapes;
    const double pieceWidth = width / pieces;
    const std::uint8_t* bits = info + kBitFieldOffset;
    // A NaN or infinite slider value counts as 0, so the conversion to an index below stays
    // defined.
    const float position = std::isfinite(sliderValue) ? std::max(0.0f, sliderValue) : 0.0f;
    const double first = std::floor(position * static_cast<float>(bytes)) + 2;
    // Near the end of the file nothing is left to show; with 10 bytes, a slider value of 0.8
    // already gives 10.
    if (first >= static_cast<double>(bytes)) return shapes;
    for (std::size_t i = static_cast<std::size_t>(first); i < bytes;) {
        const std::uint8_t byte = bits[i];
        const double x0 = width * static_cast<double>(i) / static_cast<double>(bytes);
        if (byte == 0xFF) {
            std::size_t j = i + 1;
            while (j < bytes && bits[j] == 0xFF) ++j;
            const double x1 = width * static_cast<double>(j) / static_cast<double>(bytes);
            shapes.bands.push_back({x0, 0, x1 - x0, height});
            i = j;
            continue;
        }
        // The highest bit is the leftmost piece. A zero byte skips the loop at once.
        for (int k = 0; k < 8 && byte; ++k)
            if (byte & (0x80 >> k)) shapes.lines.push_back(x0 + pieceWidth * k);
        ++i;
    }
    return shapes;
}

// Lines at 10, 10.5 and 12 with width 1 become [9.5, 11) and [11.5, 12.5): a line that overlaps or
// just touches the last span extends it, which works only on ascending input.
std::vector<std::pair<double, double>> VXPlayerDownloadMapView::lineSpans(std::vector<double> lines,
                                                                          double lineWidth) {
    std::vector<std::pair<double, double>> spans;
    if (lines.empty()) return spans;
    if (!std::is_sorted(lines.begin(), lines.end())) std::sort(lines.begin(), lines.end());
    const double half = lineWidth / 2;
    for (double x : lines) {
        if (!spans.empty() && x - half <= spans.back().second)
            spans.back().second = std::max(spans.back().second, x + half);
        else
            spans.emplace_back(x - half, x + half);
    }
    return spans;
}

void VXPlayerDownloadMapView::drawRect(const platform::Rect&) {
    // Cleared first, so a draw that returns early reports no shapes instead of the previous ones.
    _lastShapes = {};
    if (!_downloadRecordHash) return;
    std::uint32_t length = kBitInfoBufferSize;
    std::uint8_t* buffer = sharedBuffer();
    // This comes before the finished flag is considered, so even a complete file shows no band
    // when the query fails.
    if (query().load()(*_downloadRecordHash, buffer, &length) != 0) return;
    _lastShapes =
        shapesForBitInfo(buffer, kBitInfoBufferSize, bounds().size, _sliderValue, _bDownLoadFinished);
    // The shapes are already stored by now, so lastShapes is filled even without a context to
    // paint in.
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    const platform::Color white(1, 1, 1, kAlpha);
    context->setFillColor(white);
    context->setStrokeColor(white);
    context->setLineWidth(1);
    if (!_lastShapes.bands.empty()) {
        context->beginPath();
        for (const platform::Rect& band : _lastShapes.bands) context->addRect(band);
        context->fillPath();
    }
    // The hairlines, merged where they overlap, painted as the one stroke they make together.
    const double height = bounds().height();
    const auto spans = lineSpans(_lastShapes.lines);
    if (!spans.empty()) {
        context->beginPath();
        for (const auto& [left, right] : spans) context->addRect({left, 0, right - left, height});
        context->fillPath();
    }
}

}  // namespace vexo
