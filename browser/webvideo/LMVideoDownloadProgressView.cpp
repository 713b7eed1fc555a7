/*
 * Draws a horizontal bar from an empty picture and a filled one inside it: setProgress stores the
 * fraction and asks for a layout, and layoutSubviews turns that fraction into the filled width.
 */
#include "browser/webvideo/LMVideoDownloadProgressView.h"

#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

std::shared_ptr<LMVideoDownloadProgressView> LMVideoDownloadProgressView::initWithProgress(float progress) {
    auto view = create();
    view->setProgress(progress);
    return view;
}

void LMVideoDownloadProgressView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(platform::Rect(frame.x(), frame.y(), frame.width(), kHeight));
    auto stretched = [](const char* name) {
        auto image = platform::Image::imageNamed(name);
        return image ? image->stretchableImage(5, 0) : nullptr;
    };
    _progressView = platform::ImageView::create(bounds());
    _progressView->setImage(stretched("download_progress_bg.png"));
    _progressView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // Cuts off the filled picture where a progress above 1 makes it wider than the bar.
    _progressView->setClipsToBounds(true);
    addSubview(_progressView);
    _trackView = platform::ImageView::create(platform::Rect(0, 0, 0, kHeight));
    _trackView->setImage(stretched("download_progress.png"));
    _progressView->addSubview(_trackView);
}

void LMVideoDownloadProgressView::setFrame(const platform::Rect& frame) {
    platform::View::setFrame(platform::Rect(frame.x(), frame.y(), frame.width(), kHeight));
}

void LMVideoDownloadProgressView::setProgress(float progress) {
    _progress = progress;
    setNeedsLayout();
}

void LMVideoDownloadProgressView::layoutSubviews() {
    if (!_trackView) return;
    double width = bounds().width();
    // Rounded up to a whole point, so on a bar with some width even a tiny progress shows: at
    // width 210, 0.333 gives 69.93 and so 70, and 0.001 gives 1.
    _trackView->setFrame(platform::Rect(0, 0, std::ceil(width * static_cast<double>(_progress)), kHeight));
}

}  // namespace browser
