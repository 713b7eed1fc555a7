/*
 * Shows a row of related videos with a heading and a replay button. setDataArray rebuilds one item
 * view per video, and layoutSubviews then places them. A tap travels from the item view to the
 * panel as a site address; the panel looks that address up in its stored list and hands the
 * matching item to its own delegate. Delegates and callbacks are held weakly, so an event that
 * arrives after its receiver is gone does nothing.
 */
#include "browser/webvideo/player/LMRelativeVideoView.h"

#include <cmath>
#include <numbers>

#include "browser/webvideo/player/LMVideoItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace browser {

using platform::Color;
using platform::Rect;

// The texts are stored before build() because build() makes the label from _title; the image comes
// after it because build() creates _imgView.
std::shared_ptr<LMRelativeItemView> LMRelativeItemView::initWithItem(const std::shared_ptr<LMVideoItem>& item) {
    auto view = make<LMRelativeItemView>({});
    view->_title = item->title();
    view->_imgUrl = item->imgUrl();
    view->_playUrl = item->playUrl();
    view->_siteUrl = item->siteUrl();
    view->build();
    view->_imgView->setImage(item->image());
    return view;
}

// Sets neither a picture nor a site address; a tap reports _siteUrl, which this path leaves at its
// initial value.
std::shared_ptr<LMRelativeItemView> LMRelativeItemView::initWithImgUrl(const std::string& imgUrl,
                                                                       const std::string& title,
                                                                       const std::string& playUrl) {
    auto view = make<LMRelativeItemView>({});
    view->_title = title;
    view->_imgUrl = imgUrl;
    view->_playUrl = playUrl;
    view->build();
    return view;
}

void LMRelativeItemView::build() {
    _imgView = platform::ImageView::create();
    _imgView->setContentMode(platform::ContentMode::ScaleToFill);
    addSubview(_imgView);
    initTitleLabelWithText(_title);
    // The view keeps the gesture and the gesture keeps this callback, so a strong pointer in it
    // would keep the view alive forever.
    std::weak_ptr<LMRelativeItemView> weak = std::static_pointer_cast<LMRelativeItemView>(sharedView());
    _tapGesture = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->onTapGesutre(r);
    });
    addGestureRecognizer(_tapGesture);
}

LMRelativeItemView::~LMRelativeItemView() {
    if (_tapGesture) removeGestureRecognizer(_tapGesture.get());
}

void LMRelativeItemView::initTitleLabelWithText(const std::string& text) {
    _titleLabel = platform::Label::create();
    _titleLabel->setText(text);
    _titleLabel->setBackgroundColor(Color::blackColor());
    _titleLabel->setTextColor(Color::whiteColor());
    _titleLabel->setTextAlignment(platform::TextAlignment::Center);
    _titleLabel->setFont(platform::Font::boldSystemFontOfSize(14));
    _titleLabel->sizeToFit();
    addSubview(_titleLabel);
}

void LMRelativeItemView::onTapGesutre(platform::GestureRecognizer& recognizer) {
    if (recognizer.state() != platform::GestureRecognizerState::Ended) return;
    if (auto d = _delegate.lock()) d->didSelectedForUrlStr(_siteUrl);
}

void LMRelativeItemView::layoutSubviews() {
    platform::View::layoutSubviews();
    _imgView->setFrame({0, 0, 120, 170});
    Rect title = _titleLabel->frame();
    title.origin.x = std::ceil(bounds().width() / 2 - title.width() / 2);
    title.origin.y = std::ceil(_imgView->frame().height() + 28);
    // A title wider than the view is cut to its width and centred again: 150 wide in a view of 120
    // first gets x = -15, then width 120 and x = 0.
    if (title.width() > bounds().width()) {
        title.size.width = bounds().width();
        title.origin.x = std::ceil(bounds().width() / 2 - title.width() / 2);
    }
    _titleLabel->setFrame(title);
    // Comes after the picture's frame is set, since the reflection takes its measures from that
    // layer's bounds.
    showImageAndReflection(_imgView->layer());
}

void LMRelativeItemView::showImageAndReflection(platform::Layer& pictureLayer) {
    // A layout pass replaces the reflection of the previous one instead of stacking another.
    if (_reflection) _reflection->removeFromSuperlayer();
    const double w = pictureLayer.bounds().width(), h = pictureLayer.bounds().height();
    // For a picture 170 high the strip is 30.6 high and centred at 1.09 * 170 + 2 = 187.3, so its
    // top lies at 172, two points below the picture.
    const Rect bounds{0, 0, w, 0.18 * h};
    auto reflection = platform::Layer::create();
    reflection->setContents(_imgView->image());
    reflection->setBounds(bounds);
    reflection->setContentsGravity(platform::ContentsGravity::ResizeAspectFill);
    reflection->setPosition({w / 2, 1.09 * h + 2});
    // Half a turn about the horizontal axis puts the image upside down, as a mirror below the
    // picture would show it.
    reflection->setTransform(platform::Transform3D::rotation(std::numbers::pi, 1, 0, 0));
    auto shade = platform::Layer::create();
    shade->setBounds(bounds);
    shade->setPosition({bounds.midX(), bounds.midY()});
    shade->setBackgroundColor(Color::blackColor());
    shade->setOpacity(0.6);
    reflection->addSublayer(shade);
    auto mask = platform::GradientLayer::create();
    mask->setBounds(bounds);
    mask->setPosition({bounds.midX(), bounds.midY()});
    // The mask is flipped together with its layer, so its opaque end at 1.0 lies next to the
    // picture and the strip fades out downwards.
    mask->colors = {Color::clearColor(), Color::whiteColor()};
    mask->startPoint = {0.5, 0.3};
    mask->endPoint = {0.5, 1.0};
    reflection->setMask(mask);
    pictureLayer.addSublayer(reflection);
    _reflection = reflection;
}

void LMRelativeVideoView::setDataArray(const std::vector<std::shared_ptr<LMVideoItem>>& items) {
    // The heading and the button are made on the first call only and kept for later lists;
    // _titleLabel stands for both, here and in layoutSubviews.
    if (!_titleLabel) {
        _titleLabel = platform::Label::create();
        _titleLabel->setText("相关视频推荐");
        _titleLabel->setTextAlignment(platform::TextAlignment::Center);
        _titleLabel->setTextColor(Color::colorWithWhite(1, 0.6));
        _titleLabel->setBackgroundColor(Color::clearColor());
        _titleLabel->setFont(platform::Font::boldSystemFontOfSize(18));
        _titleLabel->sizeToFit();
        addSubview(_titleLabel);
        _rePlayBtn = platform::Button::buttonWithType(platform::ButtonType::Custom);
        _rePlayBtn->setTitle(std::string("重播"), platform::ControlStateNormal);
        _rePlayBtn->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
        _rePlayBtn->sizeToFit();
        std::weak_ptr<LMRelativeVideoView> weak = std::static_pointer_cast<LMRelativeVideoView>(sharedView());
        _rePlayBtn->addTarget(
            this,
            [weak](platform::Control&, platform::Event*) {
                if (auto self = weak.lock()) self->onRePlayBtnPressed();
            },
            platform::ControlEventTouchUpInside);
        addSubview(_rePlayBtn);
    }
    // The old item views must leave the panel before _itemViews is replaced, or they would stay on
    // screen under the new ones.
    for (auto& view : _itemViews) view->removeFromSuperview();
    // Kept beyond the loop below because didSelectedForUrlStr searches it when an item is tapped.
    _dataArray = items;
    std::vector<std::shared_ptr<LMRelativeItemView>> views;
    auto self = std::static_pointer_cast<LMRelativeVideoView>(sharedView());
    for (const auto& item : _dataArray) {
        auto view = LMRelativeItemView::initWithItem(item);
        view->setDelegate(std::static_pointer_cast<LMRelativeItemViewDelegate>(self));
        addSubview(view);
        views.push_back(view);
    }
    _itemViews = std::move(views);
    setBackgroundColor(Color::blackColor());
    // The new item views get their frames in layoutSubviews, so a layout pass has to follow.
    setNeedsLayout();
}

void LMRelativeVideoView::setDataArray(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                                       std::weak_ptr<LMRelativeVideoViewDelegate> delegate) {
    setDataArray(items);
    _delegate = std::move(delegate);
}

// The flag is ignored; the call equals the one with two arguments.
void LMRelativeVideoView::setDataArray(const std::vector<std::shared_ptr<LMVideoItem>>& items,
                                       std::weak_ptr<LMRelativeVideoViewDelegate> delegate, bool) {
    setDataArray(items, std::move(delegate));
}

void LMRelativeVideoView::layoutSubviews() {
    platform::View::layoutSubviews();
    // A layout pass can come before the first list, when neither the heading nor the button
    // exists.
    if (!_titleLabel) return;
    Rect title = _titleLabel->frame();
    title.origin = {std::ceil(bounds().width() / 2 - title.width() / 2), 185};
    _titleLabel->setFrame(title);
    Rect button = _rePlayBtn->frame();
    _rePlayBtn->setCenter({title.maxX() + 20 + button.width() / 2, title.midY()});
    // Centres the 200-high row but keeps it at least 30 below the heading: with a heading ending
    // at 207, a height of 768 gives 284, while 600 would give 200 and is raised to 237.
    const double y = std::max(std::trunc(bounds().height() / 2 - 100), std::trunc(title.maxY() + 30));
    for (size_t i = 0; i < _itemViews.size(); ++i)
        _itemViews[i]->setFrame({132 + 160.0 * static_cast<double>(i), y, 120, 200});
}

void LMRelativeVideoView::onRePlayBtnPressed() {
    if (auto d = _delegate.lock()) d->rePlay();
}

// The first item with the address wins when several share it. An address that matches none reaches
// the delegate as a null item, so its receiver must accept null; an empty address is dropped.
void LMRelativeVideoView::didSelectedForUrlStr(const std::string& siteUrl) {
    if (siteUrl.empty()) return;
    auto d = _delegate.lock();
    if (!d) return;
    for (const auto& item : _dataArray)
        if (item->siteUrl() == siteUrl) return d->didSelectedForItem(item);
    d->didSelectedForItem(nullptr);
}

}  // namespace browser
