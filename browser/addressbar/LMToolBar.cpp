#include "browser/addressbar/LMToolBar.h"

#include "browser/addressbar/LMAddressBar.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

std::shared_ptr<platform::Button> barButton(const char* image, const char* pressed) {
    auto button = platform::Button::create();
    button->setImage(platform::Image::imageNamed(image), platform::ControlStateNormal);
    button->setImage(platform::Image::imageNamed(pressed), platform::ControlStateHighlighted);
    return button;
}

std::shared_ptr<LMWeb> visibleWeb() { return LMWebHost::sharedInstance()->visibleWeb(); }

}  // namespace

std::shared_ptr<LMToolBarItem> LMToolBarItem::initWithStyle(int style, std::shared_ptr<platform::Image> image,
                                                            std::function<void()> action) {
    auto item = std::make_shared<LMToolBarItem>();
    item->_style = style;
    auto button = platform::Button::create(platform::Rect(0, 0, LMToolBar::kButtonWidth, LMToolBar::kButtonWidth));
    button->setImage(std::move(image), platform::ControlStateNormal);
    if (action)
        button->addTarget(
            nullptr, [action](platform::Control&, platform::Event*) { action(); }, platform::ControlEventTouchUpInside);
    item->_view = button;
    return item;
}

std::shared_ptr<LMToolBarItem> LMToolBarItem::initWithStyle(int style, std::shared_ptr<platform::View> customView) {
    auto item = std::make_shared<LMToolBarItem>();
    item->_style = style;
    item->_view = std::move(customView);
    return item;
}

void LMToolBarItem::setPressedImage(std::shared_ptr<platform::Image> image) {
    if (auto button = std::dynamic_pointer_cast<platform::Button>(_view))
        button->setImage(std::move(image), platform::ControlStateHighlighted);
}

void LMToolBarItem::setDisabledImage(std::shared_ptr<platform::Image> image) {
    if (auto button = std::dynamic_pointer_cast<platform::Button>(_view))
        button->setImage(std::move(image), platform::ControlStateDisabled);
}

void LMToolBar::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::rgb255(226, 229, 234));
    _back = barButton("toolbar_back.png", "toolbar_back_pressed.png");
    _back->addTarget(
        this, [](platform::Control&, platform::Event*) { if (auto web = visibleWeb()) web->back(); },
        platform::ControlEventTouchUpInside);
    _forward = barButton("toolbar_forward.png", "toolbar_forward_pressed.png");
    _forward->addTarget(
        this, [](platform::Control&, platform::Event*) { if (auto web = visibleWeb()) web->forward(); },
        platform::ControlEventTouchUpInside);
    _refresh = barButton("toolbar_refresh.png", "toolbar_refresh_pressed.png");
    std::weak_ptr<platform::View> weak = sharedView();
    _refresh->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMToolBar>(weak.lock())) self->refreshOrStop();
        },
        platform::ControlEventTouchUpInside);
    for (const auto& b : {_back, _forward, _refresh}) addSubview(b);
    _addressBar = LMAddressBar::create(platform::Rect(3 * kButtonWidth + 8, 6, frame.width() - 3 * kButtonWidth - 16, 32));
    addSubview(_addressBar);
    LMViewHost::sharedInstance()->setAddressBar(_addressBar);
    setToolBarState(0);
}

void LMToolBar::setItems(std::vector<std::shared_ptr<LMToolBarItem>> items) {
    for (const auto& item : _items)
        if (item->view()) item->view()->removeFromSuperview();
    _items = std::move(items);
    for (const auto& item : _items)
        if (item->view()) addSubview(item->view());
    setNeedsLayout();
}

void LMToolBar::setToolBarState(std::uint32_t state) {
    _toolBarState = state;
    _back->setEnabled(state & 1);
    _forward->setEnabled(state & 2);
    _showsStop = state & 8;
    _refresh->setEnabled(state & (4 | 8));
    _refresh->setImage(platform::Image::imageNamed(_showsStop ? "toolbar_stop.png" : "toolbar_refresh.png"),
                       platform::ControlStateNormal);
}

void LMToolBar::refreshOrStop() {
    auto web = visibleWeb();
    if (!web) return;
    if (_showsStop)
        web->stop();
    else
        web->reload();
}

void LMToolBar::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    double y = (h - kButtonWidth) / 2;
    _back->setFrame(platform::Rect(0, y, kButtonWidth, kButtonWidth));
    _forward->setFrame(platform::Rect(kButtonWidth, y, kButtonWidth, kButtonWidth));
    _refresh->setFrame(platform::Rect(2 * kButtonWidth, y, kButtonWidth, kButtonWidth));
    double right = w;
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        const auto& view = (*it)->view();
        if (!view) continue;
        double width = view->frame().width() > 0 ? view->frame().width() : kButtonWidth;
        right -= width;
        view->setFrame(platform::Rect(right, y, width, kButtonWidth));
    }
    double left = 3 * kButtonWidth + 8;
    _addressBar->setFrame(platform::Rect(left, (h - 32) / 2, std::max(0.0, right - 8 - left), 32));
}

}  // namespace browser
