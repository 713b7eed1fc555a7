/*
 * Builds one panel from a text label, a spinner and an optional picture, and switches it between
 * two looks. initWithFrame creates the label and spinner first, because setType uses both without
 * checking them. setType stores the type and restyles the parts; layoutSubviews later reads the
 * stored type to place them. The picture exists only while the second look is in use.
 */
#include "browser/shell/utilities/LoadingIndicator.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

std::shared_ptr<LoadingIndicator> LoadingIndicator::createWithCenter(Point c) {
    // 69 is half of 138, so a centre of (160, 240) gives an origin of (91, 171).
    return create(Rect(c.x - 69, c.y - 69, 138, 138));
}

void LoadingIndicator::initWithFrame(const Rect& frame) {
    ImageView::initWithFrame(frame);
    _titlelabel = Label::create(Rect(0, 90, 138, 40));
    _titlelabel->setFont(Font::systemFontOfSize(18));
    _titlelabel->setBackgroundColor(Color::clearColor());
    _activityIndicator = ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::WhiteLarge);
    addSubview(_titlelabel);
    addSubview(_activityIndicator);
    setHidden(true);
    setType(0);
}

void LoadingIndicator::setType(long type) {
    type_ = type;
    auto bundle = Bundle::mainBundle();
    if (type == 0) {
        if (imageView_) imageView_->removeFromSuperview();
        imageView_.reset();
        _titlelabel->setTextAlignment(TextAlignment::Center);
        _titlelabel->setTextColor(Color::whiteColor());
        layer().setCornerRadius(5);
        setClipsToBounds(true);
        _activityIndicator->setActivityIndicatorViewStyle(ActivityIndicatorViewStyle::WhiteLarge);
        setBackgroundColor(Color::blackColor());
        setAlpha(0.75);
        _titlelabel->setText(bundle->localizedStringForKey("加载中", ""));
    } else if (type == 1) {
        if (!imageView_) {
            imageView_ = ImageView::withImage(
                Image::imageNamed("ReaderLibraryResources.bundle/Images/rss_loading_bg.png"));
            // Index 0 puts the picture behind the label and spinner, which were added earlier.
            insertSubview(imageView_, 0);
        }
        _titlelabel->setTextAlignment(TextAlignment::Left);
        _titlelabel->setTextColor(Color::blackColor());
        layer().setCornerRadius(0);
        setClipsToBounds(true);
        _activityIndicator->setActivityIndicatorViewStyle(ActivityIndicatorViewStyle::Gray);
        setBackgroundColor(Color::clearColor());
        setAlpha(1);
        _titlelabel->setText(bundle->localizedStringForKey("KLReader_Excelent_loading", ""));
    } else {
        // The previous look stays, and layoutSubviews then moves none of the parts for such a
        // type.
        return;
    }
    setNeedsLayout();
}

void LoadingIndicator::setHidden(bool hidden) {
    // Until initWithFrame has made the spinner, a call here changes the visibility alone.
    if (_activityIndicator) {
        if (hidden)
            _activityIndicator->stopAnimating();
        else
            _activityIndicator->startAnimating();
    }
    ImageView::setHidden(hidden);
}

void LoadingIndicator::layoutSubviews() {
    ImageView::layoutSubviews();
    Rect b = bounds();
    if (type_ == 0) {
        _titlelabel->setFrame(Rect(0, 90, 138, 40));
        // In a 138 × 138 panel the spinner's centre is (69, 59), ten points above the middle to
        // leave room for the text.
        _activityIndicator->setCenter({std::trunc(b.width() * 0.5), std::trunc(b.height() * 0.5 - 10)});
    } else if (type_ == 1) {
        if (imageView_) {
            Size s = imageView_->image() ? imageView_->image()->size() : Size{};
            imageView_->setFrame(Rect(std::trunc((b.width() - s.width) * 0.5),
                                      std::trunc((b.height() - s.height) * 0.5), s.width, s.height));
        }
        _titlelabel->setFrame(Rect(120, 330, b.width(), 40));
        _activityIndicator->setFrame(Rect(0, 0, 24, 24));
        Rect l = _titlelabel->frame();
        // The label starts at (120, 330), so the spinner's centre is (100, 350), level with the
        // middle of the 40-point label.
        _activityIndicator->setCenter({std::trunc(l.x() - 20), std::trunc(l.y() + 20)});
    }
}

}  // namespace browser
