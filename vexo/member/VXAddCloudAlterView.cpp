#include "vexo/member/VXAddCloudAlterView.h"

#include "platform/base/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/VXImageProgressView.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;

float freeSpace(float used, float total, float justAdded) {
    const float free = total - used - justAdded;
    return free < 0 ? 0 : free;
}
}  // namespace

std::string VXAddCloudAlterView::spaceText(float used, float total, float justAdded) {
    const float free = freeSpace(used, total, justAdded);
    return platform::stringWithFormat(
        free == 0 ? "可用空间%0.0fG/总空间%0.0fG" : "可用空间%0.2fG/总空间%0.0fG", static_cast<double>(free),
        static_cast<double>(total));
}

float VXAddCloudAlterView::spaceValue(float used, float total, float justAdded) {
    return total > 0 ? 1 - freeSpace(used, total, justAdded) / total : 1;
}

void VXAddCloudAlterView::initWithFrame(const platform::Rect& frame) {
    Button::initWithFrame(frame);
    const double w = frame.size.width, h = frame.size.height;
    _progress =
        VXImageProgressView::create({30, 12, w - 60, h - 24}, 0.005f, "",
                                    platform::Color::rgb255(141, 221, 64), platform::Color::grayColor(), 999);
    _progress->label()->setTextColor(platform::Color::whiteColor());
    _progress->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _progress->label()->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(_progress);
    setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    _warn = platform::ImageView::create();
    _warn->setImage(VXImage::cloudDiskFull());
    if (auto image = _warn->image()) _warn->setFrame({{0, 0}, image->size()});
    _warn->setCenter({w / 2 - 80, h / 2});
    _warn->setHidden(true);
    addSubview(_warn);
    spaceMode();
}

void VXAddCloudAlterView::spaceMode() {
    _progress->setHidden(false);
    _warn->setHidden(true);
    auto background = VXImage::cloudAlterBackground();
    if (background) background = background->stretchableImage(3, 3);
    setBackgroundImage(background, platform::ControlStateNormal);
    setBackgroundImage(background, platform::ControlStateHighlighted);
}

void VXAddCloudAlterView::warningMode() {
    _progress->setHidden(true);
    _warn->setHidden(false);
    auto background = VXImage::cloudWarnBackground();
    if (background) background = background->stretchableImage(3, 3);
    setBackgroundImage(background, platform::ControlStateNormal);
    setBackgroundImage(background, platform::ControlStateHighlighted);
}

bool VXAddCloudAlterView::isWarning() const { return !_warn->isHidden(); }

void VXAddCloudAlterView::layoutSubviews() {
    Button::layoutSubviews();
    if (!_progress || !_warn) return;  // the base lays out while the banner is being built
    const double w = bounds().size.width, h = bounds().size.height;
    if (h - 24 < 20)
        _progress->setFrame({30, h < 20 ? 0 : (h - 20) / 2, w - 60, 20});
    else
        _progress->setFrame({30, 12, w - 60, h - 24});
    _warn->setCenter({w / 2 - 80, h / 2});
}

void VXAddCloudAlterView::alterProgressWithUsed(float used, float total) {
    _used = used;
    _total = total;
    setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    spaceMode();
    const auto text = spaceText(_used, _total, _justaddfilesize);
    titleLabel()->setText(text);
    titleLabel()->setTextColor(platform::Color::blackColor());
    _progress->label()->setText(text);
    _progress->setValue(spaceValue(_used, _total, _justaddfilesize));
}

void VXAddCloudAlterView::alterMessage(const std::string& message, std::uint32_t seconds) {
    warningMode();
    setTitle(message, platform::ControlStateNormal);
    setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    const auto count = ++_alterCount;
    std::weak_ptr<VXAddCloudAlterView> weak =
        std::static_pointer_cast<VXAddCloudAlterView>(shared_from_this());
    platform::performOnMainThreadAfter(seconds, [weak, count] {
        if (auto s = weak.lock()) s->alterWarnTimeout(count);
    });
}

void VXAddCloudAlterView::alterWarnTimeout(std::uint32_t count) {
    if (count != _alterCount) {
        VXLOG(kLog, "NO USE TIMEOUT!! dismiss it.");
        return;
    }
    spaceMode();
    _progress->label()->setText(spaceText(_used, _total, _justaddfilesize));
    setTitle("", platform::ControlStateNormal);
}

void VXAddCloudAlterView::addFileSize(std::uint32_t bytes) {
    _justaddfilesize += static_cast<float>(bytes / kGiB);
}

}  // namespace vexo
