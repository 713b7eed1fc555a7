#include "browser/reader/startpage/ColumnView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/DataProvider.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/SysUtils.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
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
constexpr const char* kBadgeImage = "ReaderLibraryResources.bundle/Images/WeiboImage/new_message_bg.png";

std::shared_ptr<platform::Image> startImage(const std::string& name) {
    return platform::Image::imageNamed(kImages + name);
}

const platform::log::Logger& tileLogger() {
    static const platform::log::Logger instance("reader.startpage");
    return instance;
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
    // A title taller than the picture stops at the last whole line inside it, where it is cut with an
    // ellipsis, instead of running over the tiles below.
    const double room = (_isIpad1 ? 170 : 153) - frame.origin.y;
    const double line = label.font().lineHeight();
    if (line > 0 && label.frame().size.height > room) {
        platform::Rect fitted = label.frame();
        fitted.size.height = std::max(line, std::floor(room / line) * line);
        label.setFrame(fitted);
    }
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
                // A tile taken out of edit mode before the shrink ended keeps its delete button hidden.
                if (weak.lock() && _btnDelete && isContentScaled()) _btnDelete->setHidden(false);
            });
        return;
    }
    if (!isContentScaled()) return;
    if (_btnDelete) _btnDelete->setHidden(true);
    platform::ViewAnimation::animateWithDuration(
        0.3, [this] { _contentView->setTransform(platform::AffineTransform::identity()); });
}

platform::Value ColumnView::getChannelInfo() const {
    if (!_channel) return platform::Value::dictionary();
    return platform::Value::dictionary(
        {{"title", _channel->title}, {"icon", _channel->imageURL}, {"channel", _channel->key}});
}

void ColumnView::doDelete() {
    if (_delegate) _delegate->columnViewDeleteIconClicked(*this);
}

// Each phase goes up the responder chain first (the scroll view and the grid see every touch), then to
// the delegate.
void ColumnView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    tileLogger().debug("columnview touch began");
    if (auto* next = nextResponder()) next->touchesBegan(touches, event);
    if (_delegate) _delegate->columnViewWillSelected(*this);
}

void ColumnView::touchesMoved(const platform::TouchSet& touches, platform::Event* event) {
    if (auto* next = nextResponder()) next->touchesMoved(touches, event);
}

void ColumnView::touchesEnded(const platform::TouchSet& touches, platform::Event* event) {
    tileLogger().debug("columnview touch end");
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
    const bool authorized = microblog::DataProvider::isSinaWeiboAuthorized();
    auto info = microblog::DataProvider::getSinaWeiboCurrentUserBasicInfo();
    if (titleLabel()) {
        std::string title = localized("KLReader_MyWeiboTitle");
        if (authorized && info && info->name && !info->name->empty()) title = "@" + *info->name;
        titleLabel()->setText(title);
        adjustHaderLabelFrame(*titleLabel());
    }
    if (this->channel())
        this->channel()->imageURL =
            authorized && info && info->avatar_large ? *info->avatar_large : std::string();

    auto self = std::static_pointer_cast<MyWeiboColumnView>(sharedView());
    auto background = platform::Image::imageNamed(kBadgeImage);
    const platform::Size badgeSize = background ? background->size() : platform::Size(29, 24);
    _updateMessageCount = UpdateMessageCount::create(
        platform::Rect(frame().size.width - badgeSize.width - 4, 4, badgeSize.width, badgeSize.height));
    if (background) _updateMessageCount->setImage(background->stretchableImage(14, 0));
    _updateMessageCount->setDelegate(std::static_pointer_cast<UpdateMessageCountDelegate>(self));
    const auto& countLabel = _updateMessageCount->updateMessageLabel();
    const auto& plus = _updateMessageCount->plusLabel();
    countLabel->setFrame(platform::Rect(0, 0, 25, 24));
    plus->setFrame(platform::Rect(24, 6, 10, 10));
    plus->setText("+");
    plus->setHidden(true);
    for (const auto& label : {countLabel, plus}) {
        label->setBackgroundColor(platform::Color::clearColor());
        label->setTextColor(platform::Color::whiteColor());
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::systemFontOfSize(15));
    }
    _updateMessageCount->setHidden(true);
    addSubview(_updateMessageCount);

    _getter = WeiboNewMessageGetter::create();
    onShowStartView();
    _imageReq = std::make_shared<ChannelImageRequestHelper>();
    reloadImage();
    // A made tile's since_id reads "0"; a poller started above keeps counting from its newest cached post.
    _sinceId = std::string(1, '0');

    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        "WeiboUpdateCurrentUserNotification", nullptr,
        [this](const platform::Notification&) { onWeiboUpdateCurrentUser(); }, this);
    center->addObserver(
        "ShowStartViewNotification", nullptr, [this](const platform::Notification&) { onShowStartView(); },
        this);
}

MyWeiboColumnView::~MyWeiboColumnView() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_updateMessageCount) _updateMessageCount->setDelegate({});
    if (_getter) _getter->setDelegate({});
    if (_imageReq) {
        _imageReq->delegate.reset();
        _imageReq->cleanup();
    }
}

namespace {
// A post id as a number; anything else counts as 0.
std::int64_t postId(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    if (std::from_chars(text.data(), end, value).ptr != end) return 0;
    return value;
}
}  // namespace

void MyWeiboColumnView::startGetter() {
    if (!_getter || !channel()) return;
    _getter->uid = channel()->key;
    _getter->type = kPollerType;
    _getter->since_id = _sinceId;
    _getter->setDelegate(std::static_pointer_cast<WeiboNewMessageGetterDelegate>(
        std::static_pointer_cast<MyWeiboColumnView>(sharedView())));
    _getter->start();
}

void MyWeiboColumnView::stopGetter() {
    if (!_getter) return;
    _getter->stop();
    _getter->setDelegate({});
}

void MyWeiboColumnView::restartGetterFrom(const std::string& sinceId) {
    stopGetter();
    _sinceId = sinceId;
    startGetter();
}

void MyWeiboColumnView::onShowStartView() {
    if (!microblog::DataProvider::isSinaWeiboAuthorized()) {
        stopGetter();
        _updateMessageCount->setHidden(true);
        UpdateMessageCount::saveCurrentMessageCount(0);
        return;
    }
    const long stored = UpdateMessageCount::getCurrentMessageCount();
    updateMessageCountInternal(static_cast<int>(stored));
    if (stored > kMaxCountedPosts) return;
    const auto newest = microblog::DataCache::sharedCacheManager()->firstMyWeiboId();
    if (newest && postId(*newest) > postId(_sinceId)) restartGetterFrom(*newest);
}

void MyWeiboColumnView::onWeiboUpdateCurrentUser() {
    const std::string channelTitle = channel() ? channel()->title : localized("KLReader_MyWeiboTitle");
    std::string title = channelTitle;
    std::string imageURL;
    if (microblog::DataProvider::isSinaWeiboAuthorized()) {
        if (auto info = microblog::DataProvider::getSinaWeiboCurrentUserBasicInfo()) {
            if (info->avatar_large) imageURL = *info->avatar_large;
            if (info->name && !info->name->empty()) title = "@" + *info->name;
        }
        // A new account counts from its own newest cached post, forward or back.
        const auto newest = microblog::DataCache::sharedCacheManager()->firstMyWeiboId();
        if (newest && postId(*newest) != postId(_sinceId)) restartGetterFrom(*newest);
    } else {
        _sinceId = std::string(1, '0');  // a literal here trips a false GCC 12 warning
        stopGetter();
    }
    if (channel()) channel()->imageURL = imageURL;
    _updateMessageCount->setHidden(true);
    UpdateMessageCount::saveCurrentMessageCount(0);
    if (titleLabel()) {
        titleLabel()->setText(title);
        adjustHaderLabelFrame(*titleLabel());
    }
    reloadImage();
}

void MyWeiboColumnView::reloadImage() {
    if (!microblog::DataProvider::isSinaWeiboAuthorized()) {
        changeImage(startImage("ChannelImages/WEIBO_0_Large.jpg"));
        return;
    }
    // A request for an earlier account's avatar is dropped.
    _imageReq->cleanup();
    _imageReq->strURL = channel() ? channel()->imageURL : std::string();
    _imageReq->delegate = std::static_pointer_cast<ChannelImageRequestHelperDelegate>(
        std::static_pointer_cast<MyWeiboColumnView>(sharedView()));
    _imageReq->context = 0;
    _imageReq->run();
}

void MyWeiboColumnView::onImageRequestFinished(ChannelImageRequestHelper&, std::size_t,
                                               const platform::Data& image) {
    changeImage(platform::Image::imageWithData(image));
}

void MyWeiboColumnView::onImageRequestFailed(ChannelImageRequestHelper&, std::size_t) {
    changeImage(startImage("ChannelImages/WEIBO_0_Large.jpg"));
}

void MyWeiboColumnView::changeImage(const std::shared_ptr<platform::Image>& image) {
    if (!image) return;
    if (thumbImageView()) thumbImageView()->setImage(scaleToSize(thumbImageView()->frame().size, image));
    const platform::Data png = image->pngData();
    if (channelImage() && channelImage()->pngData() == png) return;
    setChannelImage(image);
    cacheImage(png);
}

std::string MyWeiboColumnView::avatarCachePath() const {
    const std::string name = channel() ? channel()->filenameLargeImage() : std::string();
    if (name.empty()) return {};
    return platform::FileManager::cachesDirectory() + "/ChannelImages/" + name;
}

void MyWeiboColumnView::cacheImage(const platform::Data& data) {
    const std::string path = avatarCachePath();
    if (path.empty() || data.length() == 0) return;
    auto fm = platform::FileManager::defaultManager();
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, true);
    if (!platform::FileManager::writeToFile(data, path, true))
        tileLogger().error("cannot write the avatar to {}", path);
}

void MyWeiboColumnView::WeiboNewMessageGetterCount(WeiboNewMessageGetter&, int count) {
    UpdateMessageCount::postCount(count);
    if (count > kMaxCountedPosts) stopGetter();
}

void MyWeiboColumnView::updateMessageCount(const platform::Value& count) {
    if (count.isNumber()) {
        updateMessageCountInternal(count.intValue());
        UpdateMessageCount::saveCurrentMessageCount(count.intValue());
    } else if (count.isString()) {
        _updateMessageCount->setHidden(true);
        const std::string newest = count.stringValue();
        if (postId(newest) > postId(_sinceId)) restartGetterFrom(newest);
    }
}

void MyWeiboColumnView::updateMessageCountInternal(int count) {
    if (count == 0) {
        _updateMessageCount->setHidden(true);
        return;
    }
    const bool counted = count >= 1 && count <= kMaxCountedPosts;
    const auto& label = _updateMessageCount->updateMessageLabel();
    label->setText(platform::stringWithFormat("%d", counted ? count : kMaxCountedPosts + 1));
    platform::Rect badge = _updateMessageCount->frame();
    const double width = counted ? 29 : 44;
    _updateMessageCount->setFrame(
        platform::Rect(frame().size.width - width - 4, badge.origin.y, width, badge.size.height));
    platform::Rect text = label->frame();
    label->setFrame(platform::Rect(counted ? 2 : 4, text.origin.y, text.size.width, text.size.height));
    _updateMessageCount->plusLabel()->setHidden(counted);
    _updateMessageCount->setHidden(false);
}

void SlideIconView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _bgImageView = platform::ImageView::create(platform::Rect(0, 0, 39, 17));
    _bgImageView->setImage(CommonUtility::imageNamed(std::string(kImages) + "reader_pageCount_bg.png"));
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
