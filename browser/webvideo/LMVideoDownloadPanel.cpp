#include "browser/webvideo/LMVideoDownloadPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace browser {

namespace {

std::string lookupKey(const char* kind, unsigned state) {
    char key[32];
    std::snprintf(key, sizeof key, "%s=0x%x", kind, state);
    return key;
}

}  // namespace

// ---------------------------------------------------------------- item

void LMVideoDownloadPanelItem::initWithFrame(const platform::Rect& frame) {
    platform::Control::initWithFrame(frame);
    _backgroundView = platform::ImageView::create(bounds());
    if (auto mask = platform::Image::imageNamed("video_download_mask.png"))
        _backgroundView->setImage(mask->stretchableImage(4, 4));
    _backgroundView->setHidden(true);
    addSubview(_backgroundView);
    _textlabel = platform::Label::create();
    _textlabel->setBackgroundColor(platform::Color::clearColor());
    _textlabel->setFont(platform::Font::systemFontOfSize(14));
    _textlabel->setTextColor(platform::Color::blackColor());
    addSubview(_textlabel);
    _imageView = platform::ImageView::create();
    addSubview(_imageView);
}

void LMVideoDownloadPanelItem::setTitle(const std::string& title, unsigned state) {
    _titles[lookupKey("title", state)] = title;
    setNeedsLayout();
}

void LMVideoDownloadPanelItem::setIconImage(const std::shared_ptr<platform::Image>& image, unsigned state) {
    if (!image) return;
    _images[lookupKey("image", state)] = image;
    setNeedsLayout();
}

void LMVideoDownloadPanelItem::setHighlighted(bool highlighted) {
    platform::Control::setHighlighted(highlighted);
    setNeedsLayout();
}

void LMVideoDownloadPanelItem::setEnabled(bool enabled) {
    platform::Control::setEnabled(enabled);
    setNeedsLayout();
}

void LMVideoDownloadPanelItem::layoutSubviews() {
    if (!_textlabel) return;
    // A disabled item shows its disabled look even while a finger is on it.
    unsigned current =
        !isEnabled() ? platform::ControlStateDisabled
                     : (isHighlighted() ? platform::ControlStateHighlighted : platform::ControlStateNormal);
    if (auto image = _images.find(lookupKey("image", current)); image != _images.end())
        _imageView->setImage(image->second);
    if (auto title = _titles.find(lookupKey("title", current)); title != _titles.end())
        _textlabel->setText(title->second);
    _backgroundView->setHidden(current != platform::ControlStateHighlighted);
    _backgroundView->setFrame(bounds());
    _textlabel->sizeToFit();
    platform::Size icon = _imageView->image() ? _imageView->image()->size() : platform::Size{};
    _imageView->setFrame(platform::Rect(0, 0, icon.width, icon.height));

    double width = bounds().width(), height = bounds().height();
    platform::Size label = _textlabel->frame().size;
    double free = height - (icon.height + label.height);
    if (free > 0) {
        double gap = std::ceil(free / 3);
        _imageView->setCenter({std::ceil(width / 2), gap + std::ceil(icon.height / 2)});
        _textlabel->setCenter({std::ceil(width / 2), height - gap - std::ceil(label.height / 2)});
    } else {
        _textlabel->setFrame(platform::Rect());
        _imageView->setCenter({std::ceil(width / 2), std::ceil(height / 2)});
    }
    platform::Rect f = _textlabel->frame();
    _textlabel->setFrame(platform::Rect(std::ceil(f.x()), std::ceil(f.y()), f.width(), f.height()));
}

// ---------------------------------------------------------------- panel

std::shared_ptr<LMVideoDownloadPanel> LMVideoDownloadPanel::createVideoPanelControl() {
    std::vector<std::shared_ptr<platform::Image>> images;
    for (const char* name :
         {"video_btn_download.png", "video_btn_download_pressed.png", "video_btn_download_pressed.png",
          "video_btn_shot.png", "video_btn_shot_pressed.png", "video_btn_shot_disable.png"})
        images.push_back(platform::Image::imageNamed(name));
    auto panel = initWithImageArray(images);
    panel->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleTopMargin |
                               platform::FlexibleBottomMargin);
    panel->setTitleArray({"下载视频", "视频截图"});
    panel->setFrame(platform::Rect(0, 0, kWidth, kHeight));
    return panel;
}

std::shared_ptr<LMVideoDownloadPanel> LMVideoDownloadPanel::initWithImageArray(
    const std::vector<std::shared_ptr<platform::Image>>& images) {
    auto panel = make<LMVideoDownloadPanel>();
    panel->_backgroundView = platform::ImageView::create();
    if (auto background = platform::Image::imageNamed("video_download_bg.png"))
        panel->_backgroundView->setImage(background->stretchableImage(0, 22));
    panel->addSubview(panel->_backgroundView);
    for (size_t i = 0; i + 3 <= images.size(); i += 3) {
        auto item = LMVideoDownloadPanelItem::create();
        item->setIconImage(images[i], platform::ControlStateNormal);
        item->setIconImage(images[i + 1], platform::ControlStateHighlighted);
        item->setIconImage(images[i + 2], platform::ControlStateDisabled);
        panel->addSubview(item);
        panel->_controls.push_back(item);
    }
    auto line = platform::Image::imageNamed("video_download_line.png");
    for (size_t i = 1; i < panel->_controls.size(); ++i) {
        auto separator = platform::ImageView::create();
        separator->setImage(line);
        if (line) separator->setFrame(platform::Rect(0, 0, line->size().width, line->size().height));
        separator->setTag(kSeparatorTag + static_cast<long>(i) - 1);
        panel->addSubview(separator);
    }
    return panel;
}

void LMVideoDownloadPanel::setTitleArray(const std::vector<std::string>& titles) {
    for (size_t i = 0; i < std::min(_controls.size(), titles.size()); ++i) {
        _controls[i]->setTitle(titles[i], platform::ControlStateNormal);
        _controls[i]->setTitle(titles[i], platform::ControlStateDisabled);
    }
}

void LMVideoDownloadPanel::addTarget(const void* target, platform::Control::Action action, unsigned events,
                                     size_t index) {
    if (index < _controls.size()) _controls[index]->addTarget(target, std::move(action), events);
}

void LMVideoDownloadPanel::setPanelItemEnable(bool enable, size_t index) {
    if (index < _controls.size()) _controls[index]->setEnabled(enable);
}

void LMVideoDownloadPanel::sendEvent(platform::Event& event) {
    if (isHidden() || event.allTouches().empty()) return;
    const auto& touch = event.allTouches().front();
    auto inside = [&](const std::shared_ptr<LMVideoDownloadPanelItem>& item) {
        return item->bounds().containsPoint(touch->locationInView(item.get()));
    };
    switch (touch->phase()) {
        case platform::TouchPhase::Began:
            _controlIndex = -1;
            for (size_t i = 0; i < _controls.size(); ++i) {
                if (!inside(_controls[i])) continue;
                if (!_controls[i]->isEnabled()) return;
                _controlIndex = static_cast<int>(i);
                _controls[i]->setHighlighted(true);
                _controls[i]->sendActionsForControlEvents(platform::ControlEventTouchDown, &event);
                return;
            }
            return;
        case platform::TouchPhase::Moved:
        case platform::TouchPhase::Stationary:
            return;
        case platform::TouchPhase::Ended:
        case platform::TouchPhase::Cancelled: {
            for (const auto& item : _controls) item->setHighlighted(false);
            int index = _controlIndex;
            _controlIndex = -1;
            // A cancelled touch is no tap: the item is let go without an action.
            if (touch->phase() == platform::TouchPhase::Cancelled) return;
            if (index < 0 || static_cast<size_t>(index) >= _controls.size()) return;
            const auto& item = _controls[static_cast<size_t>(index)];
            if (!item->isEnabled()) return;
            item->sendActionsForControlEvents(
                inside(item) ? platform::ControlEventTouchUpInside : platform::ControlEventTouchUpOutside,
                &event);
            return;
        }
    }
}

void LMVideoDownloadPanel::layoutSubviews() {
    if (!_backgroundView) return;
    _backgroundView->setFrame(bounds());
    if (_controls.empty()) return;
    double n = static_cast<double>(_controls.size());
    double width = bounds().width();
    double slot = std::ceil((bounds().height() - 2 * n + 2) / n);
    for (size_t i = 0; i < _controls.size(); ++i) {
        double at = static_cast<double>(i);
        _controls[i]->setFrame(platform::Rect(10, slot * at + 10, width - 20, slot - 20));
        if (auto separator = viewWithTag(kSeparatorTag + static_cast<long>(i))) {
            platform::Size size = separator->frame().size;
            separator->setFrame(
                platform::Rect((width - size.width) / 2, slot * (at + 1), size.width, size.height));
        }
    }
}

}  // namespace browser
