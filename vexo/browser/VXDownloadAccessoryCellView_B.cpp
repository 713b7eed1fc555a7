/*
 * Builds and lays out the two buttons of a download row and passes their taps on to the delegate.
 * create() makes the view and then runs build(), which makes both buttons, so the setters and the
 * measuring methods can use them without a null check. The hidden flag of the acceleration button
 * is the shared state: setAccelerateEnabled changes it, and sizeThatFits and layoutSubviews read
 * it to decide between one button and two.
 */
#include "vexo/browser/VXDownloadAccessoryCellView_B.h"

#include "vexo/foundation/VXDevice.h"
#include "vexo/netmodule/VXDownloadButton.h"
#include "vexo/netmodule/VXDownloadImage.h"
#include "vexo/uikit/VXSwitchImageButton.h"

namespace vexo {

namespace {
double tabletFactor(double tablet, double phone) { return VXIsPad() ? tablet : phone; }
}  // namespace

std::shared_ptr<VXDownloadAccessoryCellView_B> VXDownloadAccessoryCellView_B::create() {
    auto view = make<VXDownloadAccessoryCellView_B>();
    view->build();
    return view;
}

void VXDownloadAccessoryCellView_B::initWithFrame(const platform::Rect& frame) { View::initWithFrame(frame); }

// Runs after construction, not in the constructor, because shared_from_this needs a shared_ptr
// that already owns the view.
void VXDownloadAccessoryCellView_B::build() {
    // The view owns the buttons and the buttons keep these handlers, so a strong pointer here
    // would be a cycle that keeps the view alive.
    std::weak_ptr<VXDownloadAccessoryCellView_B> weak =
        std::static_pointer_cast<VXDownloadAccessoryCellView_B>(shared_from_this());
    _btnAccelerate = VXSwitchImageButton::switchImageButtonWithNormalImage(
        VXDownloadImage::btnAccelerate(false), VXDownloadImage::btnAccelerate(true));
    _btnAccelerate->setBackgroundImage(VXDownloadImage::btnBackground(false), platform::ControlStateNormal);
    _btnAccelerate->setBackgroundImage(VXDownloadImage::btnBackground(true),
                                       platform::ControlStateHighlighted);
    _btnAccelerate->setHidden(true);
    // The switch flips its own image first, then its target hears of the tap.
    _btnAccelerate->addTarget(
        weak,
        [weak](VXSwitchImageButton& sender) {
            if (auto s = weak.lock()) s->actions(sender);
        },
        platform::ControlEventTouchUpInside);
    _btnDownload = VXDownloadButton::buttonWithImage(VXDownloadImage::btnDownloadStop());
    _btnDownload->addTarget(
        this,
        [weak](platform::Control& sender, platform::Event*) {
            if (auto s = weak.lock()) s->actions(sender);
        },
        platform::ControlEventTouchUpInside);
    addSubview(_btnAccelerate);
    addSubview(_btnDownload);
    setFrame({0, 0, VXDownloadLayout::taskListAccessoryViewWidth(), _btnDownload->frame().size.height});
}

void VXDownloadAccessoryCellView_B::actions(platform::View& sender) {
    auto d = delegate.lock();
    if (!d) return;
    // The sender is told apart by address, so anything other than the download button is reported
    // as acceleration.
    d->downloadAccessoryCellViewPressButton(*this, &sender == _btnDownload.get() ? kDownload : kAccelerate);
}

void VXDownloadAccessoryCellView_B::setDownloadStatus(std::int32_t status, std::int32_t speed) {
    std::shared_ptr<platform::Image> image;
    // Speed matters only in status 4: 80 gives the slow image, 81 the normal one. Any status but 4
    // and 2 shows the stop image.
    if (status == 4)
        image = speed <= kSlowSpeed ? VXDownloadImage::btnDownloadSlow() : VXDownloadImage::btnDownloading();
    else if (status == 2)
        image = VXDownloadImage::btnDownloadWaiting();
    else
        image = VXDownloadImage::btnDownloadStop();
    _btnDownload->setImage(image, platform::ControlStateNormal);
}

void VXDownloadAccessoryCellView_B::setAccelerate(bool accelerate) {
    // The switch counts its states from 1: 1 is off, 2 is on.
    _btnAccelerate->setSwitchState(accelerate ? 2 : 1);
}

void VXDownloadAccessoryCellView_B::setAccelerateEnabled(bool enabled) {
    _btnAccelerate->setHidden(!enabled);
    // The download button's place depends on whether its neighbour is hidden, so the row must be
    // laid out again.
    setNeedsLayout();
}

double VXDownloadAccessoryCellView_B::btnHeight() { return 2 * VXDownloadLayout::tableViewCellHeight() / 3; }

platform::Size VXDownloadAccessoryCellView_B::sizeThatFits(platform::Size) const {
    const double buttons = _btnAccelerate->isHidden() ? 1 : 2;
    // With a cell height of 60 the side is 40; with both buttons the phone width is 2 * 40 + 3 =
    // 83.
    return {btnHeight() * buttons + kMargin * tabletFactor(5, 1), btnHeight()};
}

// Room for one button plus the margin, whether or not the acceleration button is hidden.
double VXDownloadAccessoryCellView_B::editingWidth() const {
    return btnHeight() + kMargin * tabletFactor(5, 1);
}

void VXDownloadAccessoryCellView_B::layoutSubviews() {
    View::layoutSubviews();
    const double side = btnHeight();
    const double top = (bounds().size.height - side) / 2;
    const bool hidden = _btnAccelerate->isHidden();
    if (VXIsPad()) {
        if (hidden) {
            _btnDownload->setFrame({30, top, side, side});
        } else {
            _btnAccelerate->setFrame({15, top, side, side});
            _btnDownload->setFrame({_btnAccelerate->frame().maxX() + 15, top, side, side});
        }
    } else if (hidden) {
        _btnDownload->setFrame({0, top, side, side});
    } else {
        _btnAccelerate->setFrame({0, top, side, side});
        // With a side of 40 the download button starts at 43 and ends at 83, the phone width from
        // sizeThatFits.
        _btnDownload->setFrame({_btnAccelerate->frame().maxX() + 3, top, side, side});
    }
}

}  // namespace vexo
