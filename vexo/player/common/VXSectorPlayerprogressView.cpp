#include "vexo/player/common/VXSectorPlayerprogressView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Touch.h"
#include "vexo/analysis/VXAnalyticManager.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/player/common/VXPlayerCurrentTimeView.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"

namespace vexo {

using platform::Point;
using platform::Rect;

namespace {

constexpr double kPi = std::numbers::pi;
const platform::Color kMapGrey{0.501960814, 0.501960814, 0.501960814, 1};

}  // namespace

VXSectorPlayerprogressView::~VXSectorPlayerprogressView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void VXSectorPlayerprogressView::initWithFrame(const Rect& frame) {
    VXSectorProgressView::initWithFrame(frame);
    _totalTimeString = "00:00:00";
    _bDownLoadFinished = false;
    _playerCurrentTimeView = VXPlayerCurrentTimeView::create({0, 0, 100, 30});
    _playerCurrentTimeView->setAlpha(0.8);
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        VXAnalyticManager::VXNoti_removeCurrentPlayTimeView, nullptr,
        [this](const platform::Notification&) { removeCurrentTimeView(); }, this);
    center->addObserver(
        VXNN_CurrentFileDownLoadFinish, nullptr,
        [this](const platform::Notification& n) { fileDownLoadFinishBegin(n); }, this);
    center->addObserver(
        OneTaskDownloadFinished, nullptr, [this](const platform::Notification& n) { taskDownLoadFinish(n); },
        this);
}

// ---- times ----

void VXSectorPlayerprogressView::setTotalTime(double t) {
    if (!(t >= 0 && t <= kTimeLimit)) return;
    _totalTime = t;
    _totalTimeString = StringTime::stringPlayTimeWidthTime(t);
}

void VXSectorPlayerprogressView::setElapsedTime(double e) {
    if (e > kTimeLimit || _totalTime < 0) return;
    const float value = _totalTime > 0 ? static_cast<float>(e / _totalTime) : 0.0f;
    setCurrProgress(value);
    _currentTimeString = StringTime::stringPlayTimeWidthTime(e);
}

void VXSectorPlayerprogressView::setCurrProgress(float p) {
    if (!(p >= 0 && p <= 1)) return;
    _progress = p;
    const double r = _radius - 10;
    const double a = static_cast<double>(_startRadians) + static_cast<double>(_wholeRadians) * p;
    if (_thumbImageView) {
        _thumbImageView->setCenter({_radius - (r - 20) * std::fabs(std::cos(a + 0.023)),
                                    _radius - (r - 12) * std::fabs(std::sin(a + 0.023))});
        if (p >= 1e-7) _thumbImageView->setTransform(platform::AffineTransform::rotation(a));
    }
    setNeedsDisplay();
}

// ---- callout ----

void VXSectorPlayerprogressView::setButtonImagetransForm(bool right) {
    _playerCurrentTimeView->setBPosRight(right);
    _playerCurrentTimeView->setTransform(platform::AffineTransform::rotation(right ? 0 : 1.5707964));
}

void VXSectorPlayerprogressView::removeCurrentTimeView() {
    const auto children = subviews();
    for (const auto& child : children)
        if (dynamic_cast<VXPlayerCurrentTimeView*>(child.get())) child->removeFromSuperview();
}

Point VXSectorPlayerprogressView::calloutOffset() const {
    return _playerCurrentTimeView->bPosRight() ? Point{-70, -20} : Point{0, -90};
}

bool VXSectorPlayerprogressView::beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) {
    VXSectorProgressView::beginTrackingWithTouch(touch, event);
    const Point p = touch.locationInView(this);
    const Point offset = calloutOffset();
    _playerCurrentTimeView->setCenter({p.x + offset.x, p.y + offset.y});
    _playerCurrentTimeView->setTimeStr(_currentTimeString);
    _playerCurrentTimeView->setNeedsDisplay();
    addSubview(_playerCurrentTimeView);
    return true;
}

bool VXSectorPlayerprogressView::continueTrackingWithTouch(platform::Touch& touch, platform::Event* event) {
    VXSectorProgressView::continueTrackingWithTouch(touch, event);
    const double r = _radius - 10;
    const double a = static_cast<double>(_startRadians) + static_cast<double>(_wholeRadians) * _progress;
    const Point offset = calloutOffset();
    _playerCurrentTimeView->setTimeStr(_currentTimeString);
    _playerCurrentTimeView->setCenter({_radius - (r - 15) * std::fabs(std::cos(a)) + offset.x,
                                       _radius - r * std::fabs(std::sin(a)) + offset.y});
    _playerCurrentTimeView->setNeedsDisplay();
    return true;
}

void VXSectorPlayerprogressView::endTrackingWithTouch(platform::Touch* touch, platform::Event* event) {
    VXSectorProgressView::endTrackingWithTouch(touch, event);
    _playerCurrentTimeView->removeFromSuperview();
}

void VXSectorPlayerprogressView::cancelTrackingWithEvent(platform::Event* event) {
    VXSectorProgressView::cancelTrackingWithEvent(event);
    // A cancelled drag is over as well; the callout must not stay behind.
    _playerCurrentTimeView->removeFromSuperview();
}

// ---- download state ----

void VXSectorPlayerprogressView::fileDownLoadFinishBegin(const platform::Notification& notification) {
    auto finished = notification.objectAs<bool>();
    _bDownLoadFinished = finished && *finished;
}

void VXSectorPlayerprogressView::taskDownLoadFinish(const platform::Notification& notification) {
    auto hash = notification.objectAs<std::string>();
    // The played task's finish marks the file complete; any other task's, or one without a hash, clears it.
    _bDownLoadFinished = hash && _downloadRecordHashStr && *hash == *_downloadRecordHashStr;
}

// ---- drawing ----

std::vector<VXSectorPlayerprogressView::Segment> VXSectorPlayerprogressView::segmentsForBitInfo(
    const std::uint8_t* info, std::size_t length, float radius, float progress) {
    std::vector<Segment> segments;
    const std::size_t offset = VXPlayerDownloadMapView::kBitFieldOffset;
    if (length <= offset || radius <= 0) return segments;
    std::uint32_t pieces = 0;
    std::memcpy(&pieces, info + VXPlayerDownloadMapView::kPieceCountOffset, sizeof pieces);
    // Whole bytes only, and never past what the buffer holds.
    const std::size_t n = std::min<std::size_t>(pieces / 8, length - offset);
    if (n == 0) return segments;
    const double arc = radius * kBandSweep;
    const double piece = arc / pieces;
    auto angle = [radius](double x) { return x / radius + kPi; };
    const float position = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    const std::uint8_t* bits = info + offset;
    for (std::size_t i = static_cast<std::size_t>(position * static_cast<float>(n)); i < n;) {
        const std::uint8_t b = bits[i];
        const double start = arc * static_cast<double>(i) / static_cast<double>(n);
        if (b == 0xFF) {
            std::size_t j = i + 1;
            while (j < n && bits[j] == 0xFF) ++j;
            segments.push_back(
                {angle(start), angle(arc * static_cast<double>(j - 1) / static_cast<double>(n))});
            i = j;
            continue;
        }
        for (int k = 0; k < 8 && b; ++k) {
            if (b & (0x80 >> k)) {
                const double a = angle(start + piece * k);
                segments.push_back({a, a});
            }
        }
        ++i;
    }
    return segments;
}

void VXSectorPlayerprogressView::drawPreDownLoadProgress(platform::GraphicsContext& c) {
    _lastSegments.clear();
    _lastCompleteBand = false;
    if (!_downloadRecordHashStr) return;
    std::uint8_t* buffer = VXPlayerDownloadMapView::sharedBitInfoBuffer();
    std::uint32_t length = VXPlayerDownloadMapView::kBitInfoBufferSize;
    if (VXPlayerDownloadMapView::queryBitInfo(*_downloadRecordHashStr, buffer, &length) != 0) return;
    const Rect f = frame();
    const Point center{f.width() + 20, f.height() + 10};
    const double r5 = _radius - 5;
    c.saveGState();
    c.setFillColor(kMapGrey);
    c.setStrokeColor(kMapGrey);
    if (_bDownLoadFinished) {
        _lastCompleteBand = true;
        const Point bandCenter{_origin.x + 20, _origin.y + 10};
        c.beginPath();
        c.moveTo(_origin.x, _origin.y);
        c.addArc(bandCenter.x, bandCenter.y, 429, 3.2136800, 4.6433001, false);
        c.closePath();
        c.fillPath();
        const double theta = 4.6532998;
        c.fillEllipseInRect({429 * (1 - std::fabs(std::cos(theta))) + 5,
                             429 * (1 - std::fabs(std::sin(theta))) + 10, 20, 20});
        c.setBlendMode(platform::BlendMode::Clear);
        c.fillEllipseInRect({bandCenter.x - 409, bandCenter.y - 409, 818, 818});
        c.restoreGState();
        return;
    }
    _lastSegments =
        segmentsForBitInfo(buffer, VXPlayerDownloadMapView::kBitInfoBufferSize, _radius, _progress);
    c.setShouldAntialias(true);
    c.setLineCap(platform::LineCap::Round);
    c.setLineJoin(platform::LineJoin::Round);
    for (const Segment& s : _lastSegments) {
        c.beginPath();
        c.addArc(center.x, center.y, r5 + 3, s.from, s.to, false);
        c.addArc(center.x, center.y, r5 - 14, s.to, s.from, true);
        c.closePath();
        c.drawPath(platform::PathDrawingMode::FillStroke);
    }
    c.restoreGState();
}

void VXSectorPlayerprogressView::drawMoiveTotalTimeText(const std::string& text, platform::GraphicsContext& c,
                                                        const Rect& rect, double rotate) {
    _lastGlyphCount = 0;
    c.setShouldAntialias(true);
    c.setTextMatrix(platform::AffineTransform::identity());
    // The flip and translation stay in force after the call.
    c.scaleBy(1, -1);
    c.translate(197, -394);
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName("Helvetica", 19);
    attributes.foregroundColor = platform::Color::whiteColor();
    const platform::TextLine line =
        platform::Framesetter::createLine(platform::AttributedString(text, attributes));
    if (line.glyphCount() == 0) return;
    c.saveGState();
    c.translate(rect.midX() + 50, rect.midY() - 197 - 40);
    c.rotate(rotate * kPi / 2);
    c.setTextPosition(0, 394);
    double x = 0;
    double previousWidth = 0;
    bool first = true;
    for (const platform::TextRun& run : line.glyphRuns()) {
        for (std::size_t i = 0; i < run.glyphCount(); ++i) {
            const double w = run.glyphWidth(i);
            const double step = (first ? w / 2 : (previousWidth + w) / 2) / kTextHalfCircle * kPi / 2;
            c.rotate(-(0.015 + step));
            run.drawGlyph(c, i, {x - w / 2, 394});
            x -= w;
            previousWidth = w;
            first = false;
            ++_lastGlyphCount;
        }
    }
    c.restoreGState();
}

void VXSectorPlayerprogressView::drawRect(const Rect& rect) {
    platform::GraphicsContext* c = platform::GraphicsContext::current();
    if (!c) return;
    VXOwnBacking backing(*c);
    drawTrack(*c, false);
    // Grey only where the view is still empty (the erased, unplayed part). The drawing's destination-atop
    // is unbounded and would wipe the track outside each segment; destination-over paints the same pixels
    // inside an opaque shape and leaves the rest alone.
    c->setBlendMode(platform::BlendMode::DestinationOver);
    drawPreDownLoadProgress(*c);
    c->setBlendMode(platform::BlendMode::Normal);
    drawMoiveTotalTimeText(_totalTimeString, *c, rect, 0.26);
}

}  // namespace vexo
