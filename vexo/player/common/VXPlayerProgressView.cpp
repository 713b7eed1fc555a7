#include "vexo/player/common/VXPlayerProgressView.h"

#include <cmath>
#include <numbers>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using platform::Rect;

namespace {

std::shared_ptr<platform::ImageView> imageView(std::shared_ptr<platform::Image> image,
                                               std::shared_ptr<platform::Image> highlighted = nullptr) {
    auto view = platform::ImageView::create(image ? Rect({0, 0}, image->size()) : Rect());
    view->setImage(std::move(image));
    if (highlighted) view->setHighlightedImage(std::move(highlighted));
    return view;
}

// Places the track picture in its own size.
void placeTrack(platform::ImageView* track, double x, double y) {
    if (!track) return;
    const platform::Size size = track->image() ? track->image()->size() : platform::Size{};
    track->setFrame({x, y, size.width, size.height});
}

}  // namespace

// ---- progress ----

void VXPlayerProgressView::initWithFrame(const Rect& frame) {
    VXArcProgressView::initWithFrame(frame);
    _sectorProgressView = VXSectorPlayerprogressView::create();
    _sectorProgressView->setStartRadians(std::numbers::pi_v<float>);
    _sectorProgressView->setWholeRadians(std::numbers::pi_v<float> / 2);
    auto track = imageView(VXImage::singleOperationPlayProgressTrack());
    track->setTransform(platform::AffineTransform::rotation(0.01));
    _sectorProgressView->setProgressImageView(track);
    auto thumb = imageView(VXImage::singleOperationPlayProgressThumb(false),
                           VXImage::singleOperationPlayProgressThumb(true));
    _sectorProgressView->setThumbImageView(thumb);
    _sectorProgressView->addSubview(thumb);
    addSubview(_sectorProgressView);
}

void VXPlayerProgressView::setRadius(float r) {
    VXArcProgressView::setRadius(r);
    _sectorProgressView->setRadius(r);
    auto track = _sectorProgressView->progressImageView();
    if (track && track->image())
        placeTrack(track.get(), bounds().width() - track->image()->size().width + 18, -24);
}

void VXPlayerProgressView::drawRect(const Rect&) {
    platform::GraphicsContext* c = platform::GraphicsContext::current();
    if (!c) return;
    VXOwnBacking backing(*c);
    const double r = radius(), a = startRadians(), sweep = wholeRadians(), w = trackWidth();
    const platform::Point o = origin();
    const platform::Point center{o.x + 20, o.y + 10};
    c->setFillColor(maxTrackColor().value_or(platform::Color::clearColor()));
    c->beginPath();
    c->moveTo(o.x, o.y);
    c->addArc(center.x, center.y, r, a, a + sweep - 0.01, false);
    c->closePath();
    c->fillPath();
    const platform::Point end{r * (1 - std::fabs(std::cos(a + sweep))),
                              r * (1 - std::fabs(std::sin(a + sweep)))};
    c->fillEllipseInRect({end.x - w / 2 + 15, end.y + 10, w, w});
    c->setBlendMode(platform::BlendMode::Clear);
    const double inner = r - w;
    c->fillEllipseInRect({center.x - inner, center.y - inner, 2 * inner, 2 * inner});
}

void VXPlayerProgressView::setTag(long tag) {
    View::setTag(tag);
    _sectorProgressView->setTag(tag);
}

void VXPlayerProgressView::addTarget(const void* target, Action action, unsigned events) {
    _sectorProgressView->addTarget(target, std::move(action), events);
}

void VXPlayerProgressView::setPlayProgress(float progress) {
    _playProgress = progress;
    _sectorProgressView->setProgress(progress);
}

void VXPlayerProgressView::setElapsedTime(double seconds) { _sectorProgressView->setElapsedTime(seconds); }
void VXPlayerProgressView::setTotalTime(double seconds) { _sectorProgressView->setTotalTime(seconds); }
void VXPlayerProgressView::setDownloadRecordHash(std::optional<std::string> hash) {
    _sectorProgressView->setDownloadRecordHash(std::move(hash));
}
void VXPlayerProgressView::setButtonImagetransForm(bool right) {
    _sectorProgressView->setButtonImagetransForm(right);
}

// ---- volume ----

void VXPlayerVolumeView::initWithFrame(const Rect& frame) {
    VXSectorProgressView::initWithFrame(frame);
    _progressImageView = imageView(VXImage::singleOperationVolumeSliderMax());
    _thumbImageView =
        imageView(VXImage::singleOperationVolumeArrow(false), VXImage::singleOperationVolumeArrow(true));
    addSubview(_thumbImageView);
    _btouchVolumeView = false;
}

void VXPlayerVolumeView::setRadius(float r) {
    VXSectorProgressView::setRadius(r);
    if (_progressImageView && _progressImageView->image())
        placeTrack(_progressImageView.get(),
                   bounds().width() - _progressImageView->image()->size().width + 22, 12);
}

std::shared_ptr<platform::View> VXPlayerVolumeView::hitTest(platform::Point p, platform::Event*) {
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    const double r = _radius;
    const double a = std::atan((r - p.y) / (r - p.x));
    const double d = std::fabs((r - p.y) / std::sin(a));
    if (d < r && d > 60) {
        _btouchVolumeView = true;
        return sharedView();
    }
    return nullptr;
}

}  // namespace vexo
