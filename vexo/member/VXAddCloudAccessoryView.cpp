#include "vexo/member/VXAddCloudAccessoryView.h"

#include "platform/base/Format.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vexo/netmodule/VXDownloadImage.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

std::shared_ptr<VXAddCloudAccessoryView> VXAddCloudAccessoryView::create() {
    auto view = make<VXAddCloudAccessoryView>();
    view->build();
    return view;
}

std::shared_ptr<platform::Button> VXAddCloudAccessoryView::newButtonWithTitle(
    const std::string&, const void* target, platform::Control::Action action, const platform::Rect& frame,
    std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> imagePressed, bool) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setFrame(frame);
    if (image) button->setBackgroundImage(image->stretchableImage(12, 0), platform::ControlStateNormal);
    if (imagePressed)
        button->setBackgroundImage(imagePressed->stretchableImage(12, 0), platform::ControlStateHighlighted);
    button->addTarget(target, std::move(action), platform::ControlEventTouchUpInside);
    return button;
}

void VXAddCloudAccessoryView::build() {
    std::weak_ptr<VXAddCloudAccessoryView> weak =
        std::static_pointer_cast<VXAddCloudAccessoryView>(shared_from_this());
    _btnAddCloud = newButtonWithTitle(
        "寄存", this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->touchUpInside();
        },
        {}, VXImage::cloudStoreButton(), VXImage::cloudStoreButtonClick(), true);
    _btnAddCloud->titleLabel()->setTextColor(platform::Color::whiteColor());
    addSubview(_btnAddCloud);
    _lblAddResult = platform::Label::create();
    _lblAddResult->setTextColor(platform::Color::grayColor());
    _lblAddResult->setBackgroundColor(platform::Color::clearColor());
    _lblAddResult->setHidden(true);
    addSubview(_lblAddResult);
    _imgStatus = platform::ImageView::create();
    _imgStatus->setImage(VXImage::cloudStoreOk());
    _imgStatus->setHidden(true);
    addSubview(_imgStatus);
    UIViewAdditions::setWidth(*this, 100);
    UIViewAdditions::setHeight(*this, 80);
}

void VXAddCloudAccessoryView::touchUpInside() {
    if (auto d = delegate.lock()) d->addCloudAccessoryViewClick(*this, _cloudIndex);
}

void VXAddCloudAccessoryView::setAddCloudStatus(std::int32_t state) {
    if (state < 0 || state > 5) return;
    if (state == 0) {
        _btnAddCloud->setHidden(false);
        _lblAddResult->setHidden(true);
        _imgStatus->stopAnimating();
        _imgStatus->setHidden(true);
        return;
    }
    _btnAddCloud->setHidden(true);
    _lblAddResult->setHidden(false);
    _imgStatus->setHidden(false);
    if (state == 1) {
        _lblAddResult->setText("正在寄存");
        _imgStatus->setImage(VXImage::cloudUploading(1));
        _imgStatus->setAnimationImages(VXImage::cloudUploadingList());
        _imgStatus->setAnimationDuration(kUploadingCycle);
        _imgStatus->startAnimating();
        return;
    }
    _imgStatus->stopAnimating();
    switch (state) {
        case 2:
            _lblAddResult->setText("寄存成功");
            _imgStatus->setImage(VXImage::cloudStoreOk());
            break;
        case 4:
            _lblAddResult->setText("空间不足");
            _imgStatus->setImage(VXImage::cloudSpaceNotEnough());
            break;
        default:  // 3 and 5
            _lblAddResult->setText("寄存失败");
            _imgStatus->setImage(VXImage::cloudStoreFalse());
            break;
    }
}

void VXAddCloudAccessoryView::layoutSubviews() {
    View::layoutSubviews();
    platform::Size button{0, 0};
    if (auto image = _btnAddCloud->backgroundImageForState(platform::ControlStateNormal))
        button = image->size();
    _btnAddCloud->setFrame({{20, 20}, button});
    platform::Size status{0, 0};
    if (auto image = VXImage::cloudStoreOk()) status = image->size();
    _imgStatus->setFrame({{20, 15}, status});
    _lblAddResult->setFrame({15, 40, 80, 40});
}

void VXAddCloudTableViewCell::initWithStyle(platform::TableViewCellStyle style,
                                            const std::string& reuseIdentifier) {
    VXTableViewCell::initWithStyle(style, reuseIdentifier);
    addStatus = 0;
    _imageViewCloud = platform::ImageView::create();
    contentView()->addSubview(_imageViewCloud);
}

void VXAddCloudTableViewCell::setName(const std::string& name) {
    textLabel()->setText(name);
    textLabel()->sizeToFit();
}

void VXAddCloudTableViewCell::setDownloadSize(const std::string& downloaded, const std::string& total) {
    detailTextLabel()->setText(platform::stringWithFormat("%@/%@", downloaded, total));
}

void VXAddCloudTableViewCell::setSize(const std::string& size) { detailTextLabel()->setText(size); }

void VXAddCloudTableViewCell::setCloudStorage(bool stored) {
    auto image = stored ? VXDownloadImage::cloud() : nullptr;
    _imageViewCloud->setImage(image);
    UIViewAdditions::setSize(*_imageViewCloud, image ? image->size() : platform::Size{0, 0});
}

}  // namespace vexo
