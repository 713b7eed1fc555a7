#include "browser/reader/startpage/ColumnView.h"

#include <algorithm>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {
namespace {
constexpr const char* kImages = "StartViewResources.bundle/Images/";
constexpr double kEditScale = 0.92;

std::shared_ptr<platform::Image> startImage(const std::string& name) {
    return platform::Image::imageNamed(kImages + name);
}

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}
}  // namespace

std::shared_ptr<ColumnView> ColumnView::initWithType(int type, std::shared_ptr<ChannelData> channel) {
    auto tile = platform::View::make<ColumnView>();
    tile->setUp(type, std::move(channel));
    return tile;
}

void ColumnView::setUp(int type, std::shared_ptr<ChannelData> channel) {
    _isIpad1 = SysUtils::isIPAD1();
    setFrame(_isIpad1 ? platform::Rect(0, 0, 248, 153) : platform::Rect(0, 0, 236, 154));
    setAutoresizingMask(platform::AutoresizingNone);
    _channel = std::move(channel);
    if (!_isIpad1) {
        if (_channel) _channelImage = _channel->largeImage();
        if (!_channelImage) _channelImage = startImage("default_large_channel_image.png");
    }
    _contentView = platform::View::create(platform::Rect(0, 0, 236, 154));
    _contentView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(_contentView);
    _type = type;
    if (type == kColumnTypeAdd)
        loadColumnAddView();
    else if (type >= 1 && type <= kColumnTypeLook)
        loadNewsSubviews();
}

void ColumnView::loadNewsSubviews() {
    if (!_isIpad1) {
        auto background = platform::ImageView::create(platform::Rect(0, 0, 236, 179));
        background->setImage(startImage("channel_bg.png"));
        background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        _contentView->addSubview(background);
    }
    if (_isIpad1) {
        _thumbImageView = platform::ImageView::create(platform::Rect(2, 2, 246, 168));
        _thumbImageView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        _thumbImageView->setBackgroundColor(platform::Color::rgb255(0, 172, 215));
        _contentView->addSubview(_thumbImageView);
        _digestLabel = platform::Label::create(platform::Rect(28, 123, 212, 30));
        _digestLabel->setFont(platform::Font::boldSystemFontOfSize(18));
        _digestLabel->setTextColor(platform::Color::whiteColor());
        _digestLabel->setBackgroundColor(platform::Color::clearColor());
        if (_channel) _digestLabel->setText(_channel->desc);
        _contentView->addSubview(_digestLabel);
    } else {
        _thumbImageView = platform::ImageView::create(platform::Rect(2, 2, 232, 151));
        _thumbImageView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        _thumbImageView->setBackgroundColor(platform::Color::clearColor());
        _thumbImageView->layer().setCornerRadius(5);
        _thumbImageView->setClipsToBounds(true);
        _contentView->addSubview(_thumbImageView);
    }
    _titleLabel = platform::Label::create();
    _titleLabel->setBackgroundColor(platform::Color::clearColor());
    _titleLabel->setFont(platform::Font::systemFontOfSize(_isIpad1 ? 32 : 24));
    _titleLabel->setTextAlignment(platform::TextAlignment::Left);
    _titleLabel->setTextColor(platform::Color::whiteColor());
    _titleLabel->setShadowColor(platform::Color::rgb255(76, 76, 76));
    _titleLabel->setShadowOffset(platform::Size(1, 1));
    if (_channel) _titleLabel->setText(_channel->title);
    adjustHaderLabelFrame(*_titleLabel);
    _contentView->addSubview(_titleLabel);

    _btnDelete = platform::Button::create();
    auto deleteImage = startImage("Delete.png");
    _btnDelete->setImage(deleteImage, platform::ControlStateNormal);
    _btnDelete->sizeToFit();
    _btnDelete->setFrame(platform::Rect(platform::Point(0, 0), _btnDelete->frame().size));
    _btnDelete->addTarget(
        this, [this](platform::Control&, platform::Event*) { doDelete(); },
        platform::ControlEventTouchUpInside);
    _btnDelete->setHidden(true);
    addSubview(_btnDelete);
}

void ColumnView::loadColumnAddView() {
    if (_isIpad1) {
        auto holder = platform::View::create(platform::Rect(2, 2, 246, 168));
        holder->setBackgroundColor(platform::Color::rgb255(239, 239, 239));
        auto icon = platform::ImageView::create();
        icon->setImage(startImage("ChannelImages/channel_add_button_ipad1.png"));
        icon->sizeToFit();
        icon->setCenter(platform::Point(123, 84));
        holder->addSubview(icon);
        _contentView->addSubview(holder);
    } else {
        auto background = platform::ImageView::create(platform::Rect(0, 0, 236, 179));
        background->setImage(startImage("channel_bg.png"));
        auto icon = platform::ImageView::create(platform::Rect(2, 2, 232, 151));
        icon->setImage(startImage("ChannelImages/icon_add_channel_normal.png"));
        background->addSubview(icon);
        _contentView->addSubview(background);
    }
    setFrame(platform::Rect(0, 0, 236, 154));
}

void ColumnView::adjustHaderLabelFrame(platform::Label& label) const {
    const platform::Rect frame = _isIpad1 ? platform::Rect(26, 20, 218, 30) : platform::Rect(14, 8, 206, 30);
    label.setFrame(frame);
    label.setLineBreakMode(platform::LineBreakMode::TailTruncation);
    label.setNumberOfLines(0);
    label.sizeToFit();
}

std::shared_ptr<platform::Image> ColumnView::scaleToSize(platform::Size size,
                                                         const std::shared_ptr<platform::Image>& image) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0 || size.width <= 0 ||
        size.height <= 0)
        return nullptr;
    platform::GraphicsContext::beginImageContext(size, true, platform::Screen::mainScreen()->scale());
    const double factor = std::max(size.height / image->pixelHeight(), size.width / image->pixelWidth());
    image->drawInRect(platform::Rect(0, 0, image->pixelWidth() * factor, image->pixelHeight() * factor));
    auto result = platform::GraphicsContext::imageFromCurrentImageContext();
    platform::GraphicsContext::endImageContext();
    return result;
}

void ColumnView::layoutSubviews() {
    if (_isIpad1 || !_thumbImageView) return;
    _thumbImageView->setImage(scaleToSize(_thumbImageView->frame().size, _channelImage));
}

bool ColumnView::isContentScaled() const { return !_contentView->transform().isIdentity(); }

void ColumnView::changeEditMode(bool edit) {
    auto weak = std::weak_ptr<View>(sharedView());
    if (edit) {
        if (isContentScaled()) return;
        platform::ViewAnimation::animateWithDuration(
            0.3,
            [this] { _contentView->setTransform(_contentView->transform().scaled(kEditScale, kEditScale)); },
            [this, weak](bool) {
                if (weak.lock() && _btnDelete) _btnDelete->setHidden(false);
            });
        return;
    }
    if (!isContentScaled()) return;
    if (_btnDelete) _btnDelete->setHidden(true);
    platform::ViewAnimation::animateWithDuration(
        0.3, [this] { _contentView->setTransform(platform::AffineTransform::identity()); });
}

void ColumnView::doDelete() {
    if (_delegate) _delegate->columnViewDeleteIconClicked(*this);
}

// Each phase goes up the responder chain first (the scroll view and the grid see every touch), then to
// the delegate.
void ColumnView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    if (auto* next = nextResponder()) next->touchesBegan(touches, event);
    if (_delegate) _delegate->columnViewWillSelected(*this);
}

void ColumnView::touchesMoved(const platform::TouchSet& touches, platform::Event* event) {
    if (auto* next = nextResponder()) next->touchesMoved(touches, event);
}

void ColumnView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    if (auto* next = nextResponder()) next->touchesEnded(touches, event);
    if (_delegate) _delegate->columnViewDidSelected(*this);
}

std::shared_ptr<MyWeiboColumnView> MyWeiboColumnView::initWithType(int type,
                                                                   std::shared_ptr<ChannelData> channel) {
    auto tile = platform::View::make<MyWeiboColumnView>();
    tile->setUp(type, std::move(channel));
    return tile;
}

void MyWeiboColumnView::setUp(int type, std::shared_ptr<ChannelData> channel) {
    ColumnView::setUp(type, std::move(channel));
    onWeiboUpdateCurrentUser();
    platform::NotificationCenter::defaultCenter()->addObserver(
        "WeiboUpdateCurrentUserNotification", nullptr,
        [this](const platform::Notification&) { onWeiboUpdateCurrentUser(); }, this);
}

MyWeiboColumnView::~MyWeiboColumnView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void MyWeiboColumnView::onWeiboUpdateCurrentUser() {
    if (!titleLabel()) return;
    std::string title = channel() ? channel()->title : localized("KLReader_MyWeiboTitle");
    if (microblog::DataProvider::isSinaWeiboAuthorized()) {
        auto info = microblog::DataProvider::getSinaWeiboCurrentUserBasicInfo();
        if (info && info->name && !info->name->empty()) title = "@" + *info->name;
    }
    titleLabel()->setText(title);
    adjustHaderLabelFrame(*titleLabel());
}

void SlideIconView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _bgImageView = platform::ImageView::create(platform::Rect(0, 0, 39, 17));
    _bgImageView->setImage(platform::Image::imageNamed(std::string(kImages) + "reader_pageCount_bg.png"));
    addSubview(_bgImageView);
    _pageCountLabel = platform::Label::create(platform::Rect(0, 0, 39, 17));
    _pageCountLabel->setFont(platform::Font::systemFontOfSize(14));
    _pageCountLabel->setTextColor(platform::Color::whiteColor());
    _pageCountLabel->setTextAlignment(platform::TextAlignment::Center);
    _pageCountLabel->setBackgroundColor(platform::Color::clearColor());
    addSubview(_pageCountLabel);
    setBackgroundColor(platform::Color::clearColor());
}

void SlideIconView::setDotAmount(unsigned amount, unsigned highlightedIndex) {
    _amount = amount;
    _indx = highlightedIndex;
    _pageCountLabel->setText(platform::stringWithFormat("%d/%d", int(highlightedIndex + 1), int(amount)));
}

}  // namespace browser
