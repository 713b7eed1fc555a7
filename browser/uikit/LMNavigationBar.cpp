#include "browser/uikit/LMNavigationBar.h"

#include <cmath>
#include <map>

#include "browser/uikit/LMUIKIT.h"
#include "platform/ui/Label.h"

namespace browser {

using namespace platform;

namespace {

struct ButtonAction {
    std::weak_ptr<BarButtonItem> item;
    LMBarButtonAction action;
};

std::map<const BarButtonItem*, ButtonAction>& buttonActions() {
    static std::map<const BarButtonItem*, ButtonAction> actions;
    return actions;
}

}  // namespace

void LMNavigationBar::setButtonAction(const std::shared_ptr<BarButtonItem>& item, LMBarButtonAction action) {
    auto& actions = buttonActions();
    std::erase_if(actions, [](const auto& entry) { return entry.second.item.expired(); });
    if (item) actions[item.get()] = {item, std::move(action)};
}

void LMNavigationBar::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    const double w = frame.width(), h = frame.height();
    setBackgroundColor(Color::clearColor());
    _rightButton = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_BAR);
    _rightButton->setFrame(Rect(w - 70, std::ceil((h - 37) / 2), 60, 37));
    _rightButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin | FlexibleBottomMargin);
    _rightButton->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    std::weak_ptr<LMNavigationBar> weak = std::static_pointer_cast<LMNavigationBar>(shared_from_this());
    _rightButton->addTarget(
        this,
        [weak](Control& sender, Event*) {
            if (auto self = weak.lock()) {
                LMUIKIT_CHECK(&sender == self->_rightButton.get());
                if (&sender == self->_rightButton.get())
                    self->onButtonClicked(self->_bbItemRight, *self->_rightButton);
            }
        },
        ControlEventTouchUpInside);
    _title = Label::create(Rect(0, 0, w, h));
    _title->setTextAlignment(TextAlignment::Center);
    _title->setBackgroundColor(Color::clearColor());
    _title->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(_title);
}

void LMNavigationBar::setTitle(const std::string& title) { _title->setText(title); }

void LMNavigationBar::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    setLeftBarButtonItem(std::move(item), LMBUTTON_SCHEMA_BAR);
}

void LMNavigationBar::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, int schema) {
    _bbItemLeft = std::move(item);
    if (_leftButton) _leftButton->removeFromSuperview();
    _leftButton.reset();
    if (!_bbItemLeft) return;
    _leftButton = createLeftButton(schema);
    _leftButton->setTitle(getTitleFromBBItem(*_bbItemLeft), ControlStateNormal);
    _leftButton->sizeToFit();
    addSubview(_leftButton);
}

std::shared_ptr<LMButton> LMNavigationBar::createLeftButton(int schema) {
    auto button = LMButton::buttonWithSchema(schema);
    button->setFrame(Rect(10, std::ceil((bounds().height() - 37) / 2), 60, 37));
    button->setAutoresizingMask(FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    button->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    std::weak_ptr<LMNavigationBar> weak = std::static_pointer_cast<LMNavigationBar>(shared_from_this());
    button->addTarget(
        this,
        [weak](Control& sender, Event*) {
            auto self = weak.lock();
            if (!self) return;
            LMUIKIT_CHECK(&sender == self->_leftButton.get());
            if (&sender == self->_leftButton.get())
                self->onButtonClicked(self->_bbItemLeft, *self->_leftButton);
        },
        ControlEventTouchUpInside);
    return button;
}

void LMNavigationBar::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    _bbItemRight = std::move(item);
    _rightButton->removeFromSuperview();
    if (!_bbItemRight) return;
    _rightButton->setTitle(getTitleFromBBItem(*_bbItemRight), ControlStateNormal);
    _rightButton->sizeToFit();
    Rect b = bounds();
    double width = _rightButton->frame().width();
    _rightButton->setFrame(Rect(b.width() - width - 10, std::ceil((b.height() - 37) / 2), width, 37));
    addSubview(_rightButton);
}

std::string LMNavigationBar::getTitleFromBBItem(const BarButtonItem& item) {
    LMUIKIT_CHECK(!item.title().empty());
    return item.title();
}

void LMNavigationBar::onButtonClicked(const std::shared_ptr<BarButtonItem>& item, LMButton& sender) {
    if (!item) return;
    // Held for the call: the action may replace the bar's items.
    auto keep = item;
    auto& actions = buttonActions();
    auto it = actions.find(keep.get());
    if (it != actions.end() && it->second.item.lock() == keep && it->second.action) {
        auto action = it->second.action;
        action(sender);
    } else if (keep->action())
        keep->action()(*keep);
}

}  // namespace browser
