#include "browser/addressbar/LMSearchEnginePanel.h"

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"

namespace browser {

void LMSearchEnginePanel::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    layer().setBackgroundColor(platform::Color::whiteColor());
    layer().setCornerRadius(5);
    layer().setShadowColor(platform::Color::blackColor());
    layer().setShadowOpacity(0.5);
    layer().setShadowRadius(3);
    layer().setShadowOffset(platform::Size{-3, 0});
    auto manager = LMSearchEnginesManager::sharedInstance();
    std::shared_ptr<LMSearchEngine> current = manager->currentSearchEngine();
    _buttons.reserve(16);
    for (const auto& engine : manager->searchEngineListForSites()) {
        auto button = platform::Button::create();
        button->setTitle(engine->name(), platform::ControlStateNormal);
        button->addTarget(this, [this](platform::Control& sender, platform::Event*) {
            onButton(static_cast<platform::Button&>(sender));
        }, platform::ControlEventTouchUpInside);
        button->layer().setBackgroundColor(platform::Color::orangeColor());
        button->layer().setCornerRadius(5);
        button->layer().setShadowColor(platform::Color::blackColor());
        button->layer().setShadowRadius(3);
        button->layer().setShadowOffset(platform::Size{0, 0});
        button->layer().setShadowOpacity(engine == current ? 1 : 0);
        addSubview(button);
        _buttons.push_back(button);
    }
}

void LMSearchEnginePanel::layoutSubviews() {
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setFrame(platform::Rect(10 + 60.0 * static_cast<double>(i), 5, 50, bounds().size.height - 10));
}

platform::Size LMSearchEnginePanel::preferedSize() {
    double n = static_cast<double>(LMSearchEnginesManager::sharedInstance()->searchEngineListForSites().size());
    return platform::Size{60 * n + 10, 44};
}

void LMSearchEnginePanel::onButton(platform::Button& button) {
    auto manager = LMSearchEnginesManager::sharedInstance();
    std::shared_ptr<LMSearchEngine> engine = manager->engineWithName(button.titleForState(platform::ControlStateNormal).value_or(""));
    if (!engine) return;
    manager->setSearchEngine(engine);
    if (auto d = delegate()) d->searchEnginePanelDidSelectEngine(*this, engine);
}

}  // namespace browser
