#include "browser/addressbar/LMSearchEngineMarginView.h"

#include <cmath>

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace browser {
namespace {

constexpr int kStripModule = 50;

}  // namespace

std::shared_ptr<LMSearchEngineMarginView> LMSearchEngineMarginView::create(const platform::Rect& frame,
                                                                           const platform::URL& url) {
    auto strip = make<LMSearchEngineMarginView>(frame);
    strip->setUrl(url);
    strip->build();
    return strip;
}

void LMSearchEngineMarginView::build() {
    auto background = platform::ImageView::create(bounds());
    if (auto image = platform::Image::imageNamed("searchchange_bg.png")) background->setImage(image->stretchableImage(9, 0));
    background->setAutoresizingMask(platform::FlexibleWidth);
    addSubview(background);

    auto manager = LMSearchEnginesManager::sharedInstance();
    LMSearchEngineList engines = manager->enginesForUrl(*_url);
    for (std::size_t i = 0; i < engines.size(); ++i) {
        const auto& offered = engines[i];
        std::shared_ptr<LMSearchEngine> engine = manager->engineForHost(offered->offer());
        if (!engine || _buttons.count(engine->name())) continue;
        auto button = platform::Button::create(platform::Rect(0, 0, kButtonWidth, kButtonHeight));
        prepareImageForEngine(*engine);
        bool selected = engine->isCurrentEngine() || offered->isCurrentEngine();
        auto image = storedImage(*engine, selected);
        button->setImage(image, platform::ControlStateNormal);
        button->setImage(image, platform::ControlStateHighlighted);
        button->setTitle(engine->name(), platform::ControlStateNormal);
        button->setTitle(engine->name(), platform::ControlStateHighlighted);
        if (auto line = platform::Image::imageNamed("searchchange_line.png")) {
            auto separator = platform::ImageView::create(platform::Rect(0, 0, line->size().width, line->size().height));
            separator->setImage(line);
            button->addSubview(separator);
            if (i + 1 == engines.size()) {
                auto last = platform::ImageView::create(
                    platform::Rect(kButtonWidth - 2, 0, line->size().width, line->size().height));
                last->setImage(line);
                button->addSubview(last);
            }
        }
        button->addTarget(this, [this](platform::Control& sender, platform::Event*) {
            onBtnClicked(static_cast<platform::Button&>(sender));
        }, platform::ControlEventTouchUpInside);
        addSubview(button);
        _buttons[engine->name()] = button;
        if (selected) _currentEngine = engine;
    }
}

void LMSearchEngineMarginView::layoutSubviews() {
    double total = 0;
    for (const auto& [name, button] : _buttons) total += button->frame().size.width;
    double x = std::floor((bounds().size.width - total) / 2);
    if (!_url) return;
    for (const auto& engine : LMSearchEnginesManager::sharedInstance()->enginesForUrl(*_url)) {
        auto it = _buttons.find(engine->name());
        if (it == _buttons.end()) continue;
        platform::Rect frame = it->second->frame();
        frame.origin = {x, (bounds().size.height - frame.size.height) / 2};
        it->second->setFrame(frame);
        x += frame.size.width;
    }
}

void LMSearchEngineMarginView::setUrl(const platform::URL& url) {
    _url = url;
    layoutButtonsForEngine(LMSearchEnginesManager::sharedInstance()->engineForUrl(url));
}

void LMSearchEngineMarginView::setButtonImage(const std::shared_ptr<LMSearchEngine>& engine, bool selected) {
    if (!engine) return;
    auto it = _buttons.find(engine->name());
    if (it == _buttons.end()) return;
    auto image = storedImage(*engine, selected);
    it->second->setImage(image, platform::ControlStateNormal);
    it->second->setImage(image, platform::ControlStateHighlighted);
}

void LMSearchEngineMarginView::layoutButtonsForEngine(const std::shared_ptr<LMSearchEngine>& engine) {
    auto manager = LMSearchEnginesManager::sharedInstance();
    if (engine && !engine->offer().empty()) {
        // An offer that names no listed engine leaves the strip with no engine selected.
        std::shared_ptr<LMSearchEngine> offered = manager->engineForHost(engine->offer());
        if (offered == _currentEngine) return;
        if (_currentEngine) {
            _currentEngine->setIsCurrentEngine(false);
            setButtonImage(_currentEngine, false);
        }
        if (offered) offered->setIsCurrentEngine(true);
        _currentEngine = offered;
        setButtonImage(_currentEngine, true);
    } else if (_currentEngine) {
        _currentEngine->setIsCurrentEngine(false);
        setButtonImage(_currentEngine, false);
    }
}

void LMSearchEngineMarginView::onBtnClicked(platform::Button& button) {
    auto manager = LMSearchEnginesManager::sharedInstance();
    std::shared_ptr<LMSearchEngine> engine = manager->engineWithName(button.titleForState(platform::ControlStateNormal).value_or(""));
    if (!engine || !_url) return;
    std::string keyword = manager->parseSearch(*_url).value_or("");
    ModuleOperationStatistics::getInstance()->operationStatistics(kStripModule, static_cast<int>(engine->statistics()), 0);
    layoutButtonsForEngine(engine);
    std::optional<platform::URL> search = LMSearchEnginesManager::searchUrlForWord(keyword, engine);
    if (!search) return;
    if (auto web = LMWebHost::sharedInstance()->visibleWeb()) web->loadUrl(*search);
}

std::optional<std::string> LMSearchEngineMarginView::filePathWithEngine(const LMSearchEngine& engine, bool selected) {
    // The host comes from a downloaded list and names a file: only a plain name is used.
    const std::string& host = engine.host();
    if (host.empty() || host.find('/') != std::string::npos || host.find("..") != std::string::npos) return std::nullopt;
    std::string folder = LMHelper::sharedInstance()->hiddenCachePath() + "/searchEnginesImg";
    return folder + "/" + host + ".btn" + (selected ? ".sel" : "");
}

void LMSearchEngineMarginView::prepareImageForEngine(const LMSearchEngine& engine) {
    std::optional<std::string> plain = filePathWithEngine(engine, false);
    std::optional<std::string> selected = filePathWithEngine(engine, true);
    if (!plain || !selected) return;
    auto fm = platform::FileManager::defaultManager();
    std::string folder = plain->substr(0, plain->rfind('/'));
    if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, true);
    if (fm->fileExistsAtPath(*plain)) return;
    platform::FileManager::writeToFile(btnImageWithEngine(engine, false)->pngData(), *plain, true);
    platform::FileManager::writeToFile(btnImageWithEngine(engine, true)->pngData(), *selected, true);
}

std::shared_ptr<platform::Image> LMSearchEngineMarginView::storedImage(const LMSearchEngine& engine, bool selected) {
    if (std::optional<std::string> path = filePathWithEngine(engine, selected))
        if (auto image = platform::Image::imageWithContentsOfFile(*path)) return image;
    return btnImageWithEngine(engine, selected);
}

std::shared_ptr<platform::Image> LMSearchEngineMarginView::btnImageWithEngine(const LMSearchEngine& engine,
                                                                              bool selected) {
    auto canvas = platform::View::create(platform::Rect(0, 0, kButtonWidth, kButtonHeight));
    canvas->setBackgroundColor(platform::Color::clearColor());
    auto icon = platform::ImageView::create();
    if (auto image = platform::Image::imageNamed(engine.host() + ".png")) {
        icon->setImage(image);
        icon->setFrame(platform::Rect(0, 0, image->size().width, image->size().height));
    }
    auto label = platform::Label::create();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setText(engine.name());
    if (selected) {
        label->setTextColor(platform::Color::blackColor());
        label->setFont(platform::Font::systemFontOfSize(16.5));
    } else {
        label->setTextColor(platform::Color::rgb255(60, 60, 60));
        label->setFont(platform::Font::systemFontOfSize(16));
    }
    label->sizeToFit();
    double iconWidth = icon->frame().size.width;
    double x = std::floor((kButtonWidth - (iconWidth + 6 + label->frame().size.width)) / 2);
    icon->setFrame(platform::Rect(x, 9, iconWidth, icon->frame().size.height));
    label->setFrame(platform::Rect(std::floor(x + iconWidth + 6), 6, label->frame().size.width, label->frame().size.height));
    canvas->addSubview(icon);
    canvas->addSubview(label);
    if (selected) {
        auto bar = platform::View::create(platform::Rect(3, 33, kButtonWidth, 2));
        if (auto pattern = platform::Image::imageNamed("searchchange_slectedline.png"))
            bar->setBackgroundColor(platform::Color::patternImage(pattern));
        else
            bar->setBackgroundColor(platform::Color::rgb255(40, 120, 220));
        canvas->addSubview(bar);
    }
    return canvas->snapshotImage(platform::Screen::mainScreen()->scale());
}

}  // namespace browser
