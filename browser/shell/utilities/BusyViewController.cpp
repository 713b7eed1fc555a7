/*
 * Builds one busy panel up front and reuses it: showing moves it to a host view, sets the text and
 * lays it out, and hiding detaches it. The layout is computed from the current label and spinner
 * sizes, so the text has to be set and measured before changeFrame runs.
 */
#include "browser/shell/utilities/BusyViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

BusyViewController::BusyViewController() {
    busyView_ = View::create();
    busyView_->setBackgroundColor(Color::clearColor());
    label_ = Label::create();
    label_->setBackgroundColor(Color::clearColor());
    label_->setTextColor(Color::whiteColor());
    label_->setAlpha(0.6);
    bgView_ = View::create();
    bgView_->setBackgroundColor(Color::blackColor());
    bgView_->setAlpha(0.75);
    bgView_->layer().setCornerRadius(5);
    bgView_->setClipsToBounds(true);
    indicatorView_ = ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::WhiteLarge);
    // The version is compared as a number, so "10.2" counts as above 5 and gets the side of 50.
    double side = std::atof(Device::currentDevice()->systemVersion().c_str()) < 5 ? 25 : 50;
    indicatorView_->setFrame(Rect(0, 10, side, side));
    busyView_->addSubview(bgView_);
    busyView_->addSubview(label_);
    busyView_->addSubview(indicatorView_);
}

void BusyViewController::showOnView(const std::shared_ptr<View>& host, const Rect& rect,
                                    const std::string& text) {
    if (!host) return;
    busyView_->removeFromSuperview();
    // An empty text keeps the previous text and its size.
    if (!text.empty()) {
        label_->setText(text);
        label_->sizeToFit();
    }
    if (needLockHostView_) host->setUserInteractionEnabled(false);
    host->addSubview(busyView_);
    indicatorView_->setHidden(false);
    indicatorView_->startAnimating();
    changeFrame(rect);
}

void BusyViewController::hide() {
    // Read before the removal, which clears the superview.
    auto host = busyView_->superview();
    busyView_->removeFromSuperview();
    indicatorView_->setHidden(true);
    indicatorView_->stopAnimating();
    if (host) host->setUserInteractionEnabled(true);
}

void BusyViewController::changeFrame(const Rect& r) {
    busyView_->setFrame(r);
    Size l = label_->frame().size, i = indicatorView_->frame().size;
    // With a 320 by 480 rectangle, a 100 by 20 label and a 50 by 50 spinner, p is 140 and q is 90.
    // The background lands at (90, 195), the spinner at (135, 205) and the label at (110, 255).
    double p = std::max(l.width, i.width) + 40, q = l.height + i.height + 20;
    bgView_->setFrame(Rect((r.width() - p) * 0.5, (r.height() - q) * 0.5, p, q));
    Rect bg = bgView_->frame();
    indicatorView_->setFrame(
        Rect(std::ceil(bg.x() + (p - i.width) * 0.5), std::ceil(bg.y() + 10), i.width, i.height));
    label_->setFrame(Rect(std::ceil(bg.x() + 20), std::ceil(bg.y() + 10 + i.height), l.width, l.height));
}

}  // namespace browser
