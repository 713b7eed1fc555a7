#include "browser/startpage/VideoRecommandView.h"

#include <cmath>
#include <random>

#include "browser/shell/LMCoverButton.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/startpage/VREngine.h"
#include "browser/startpage/VideoServiceSettings.h"
#include "browser/startpage/VideoShowView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

std::shared_ptr<platform::Image> videoshowImage(const std::string& name) {
    return platform::Image::imageNamed("StartViewResources.bundle/Images/videoshow/" + name);
}

// Process-wide state of the video pages: the hot-word tick count and the colour source.
struct VideoPageState {
    int ticks = 0;
    std::function<unsigned()> colorSource;
};

std::shared_ptr<VideoPageState> pageState() { return platform::Singletons::get<VideoPageState>(); }

unsigned drawColorIndex() {
    auto state = pageState();
    if (state->colorSource) return state->colorSource() % 3;
    static thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<unsigned>(0, 2)(engine);
}

const platform::Color kHotwordColors[3] = {platform::Color::rgb255(5, 141, 233),
                                           platform::Color::rgb255(217, 51, 51),
                                           platform::Color::rgb255(255, 125, 0)};

}  // namespace

void VideoRecommandView::setColorSource(std::function<unsigned()> source) {
    pageState()->colorSource = std::move(source);
}

int VideoRecommandView::tickCount() { return pageState()->ticks; }

void VideoRecommandView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    auto self = std::static_pointer_cast<VideoRecommandView>(sharedView());
    std::weak_ptr<VideoRecommandView> weak = self;

    _titleView = platform::Button::buttonWithType(platform::ButtonType::Custom);
    auto titleImage = videoshowImage("titleView.png");
    _titleView->setImage(titleImage, platform::ControlStateNormal);
    platform::Size titleSize = titleImage ? titleImage->size() : platform::Size{};
    _titleView->setFrame(platform::Rect(0, 0, titleSize.width, titleSize.height));
    _titleView->addTarget(
        this, [this](platform::Control&, platform::Event*) { titileOnClick(); },
        platform::ControlEventTouchUpInside);

    _topView = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _topView->setImage(videoshowImage("top.png"), platform::ControlStateNormal);
    _topView->setFrame(platform::Rect(0, 0, 75, 20));
    _topView->setTitle(std::string("排行榜"), platform::ControlStateNormal);
    _topView->setTitleColor(platform::Color::rgba(1.0, 125 / 255.0, 0), platform::ControlStateNormal);
    _topView->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    _topView->addTarget(
        this, [this](platform::Control&, platform::Event*) { gotoTop(); },
        platform::ControlEventTouchUpInside);

    _bgSearchField = platform::ImageView::create();
    auto fieldImage = videoshowImage("search_edit_bg.png");
    _bgSearchField->setImage(fieldImage ? fieldImage->stretchableImage(14, 31) : nullptr);

    _searchField = platform::TextField::create();
    _searchField->setFont(platform::Font::systemFontOfSize(26));
    _searchField->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    _searchField->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    _searchField->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(self));
    _searchField->setReturnKeyType(platform::ReturnKeyType::Search);
    _searchField->setBackgroundColor(platform::Color::clearColor());
    _searchField->setPlaceholder(kVideoSearchPlaceholder);
    auto center = platform::NotificationCenter::defaultCenter();
    _observers.push_back(center->addObserver(platform::TextFieldTextDidChangeNotification, _searchField.get(),
                                             [weak](const platform::Notification&) {
                                                 if (auto page = weak.lock())
                                                     page->textFieldDidValueChanged();
                                             }));
    _observers.push_back(center->addObserver(platform::TextFieldTextDidEndEditingNotification,
                                             _searchField.get(), [weak](const platform::Notification&) {
                                                 if (auto page = weak.lock())
                                                     page->textFieldTextDidEndEditing();
                                             }));

    _searchButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _searchButton->setImage(videoshowImage("search_button.png"), platform::ControlStateNormal);
    _searchButton->setImage(videoshowImage("search_button_pressed.png"), platform::ControlStateHighlighted);
    _searchButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { searchButtonIsClicked(); },
        platform::ControlEventTouchUpInside);

    _videoShow = VideoShowView::create();
    _horizonalView = HorizonalMultiButtons::create();
    _horizonalView->setDelegate(std::static_pointer_cast<HorizonalMultiButtonsDelegate>(self));

    addSubview(_topView);
    addSubview(_titleView);
    addSubview(_videoShow);
    addSubview(_horizonalView);
    addSubview(_bgSearchField);
    addSubview(_searchField);
    addSubview(_searchButton);

    _observers.push_back(center->addObserver(VideoRecommandHotwordUpdateNotification, nullptr,
                                             [weak](const platform::Notification& note) {
                                                 auto code = note.objectAs<std::string>();
                                                 if (auto page = weak.lock()) page->updateHotword(code.get());
                                             }));
    VREngine::sharedInstance()->requestDataFromServer();
    updateHotword(nullptr);
}

VideoRecommandView::~VideoRecommandView() {
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _observers) center->removeObserver(token);
    stopTimer();
}

void VideoRecommandView::updateHotword(const std::string* code) {
    if (code) _serverErrCode = std::atoi(code->c_str());
    std::vector<TextAttr> list;
    std::optional<unsigned> previous;
    for (const auto& word : VREngine::sharedInstance()->hotwords()) {
        unsigned index = drawColorIndex();
        // Neighbours never share a colour.
        if (previous && index == *previous) index = (index + 1) % 3;
        previous = index;
        list.push_back(TextAttr{word.title.value_or(""), kHotwordColors[index],
                                platform::Font::systemFontOfSize(16), word.url});
    }
    if (!list.empty() && !list.front().text.empty()) _searchField->setPlaceholder(list.front().text);
    _textAttriArray = std::move(list);
    _showHotwordRange = _horizonalView->setTextAttributtonArray(_textAttriArray, 20);
}

void VideoRecommandView::timerOn() {
    auto state = pageState();
    ++state->ticks;
    internalUpdateHotword();
    startTimer();
    if (state->ticks >= kRefreshEveryTicks) {
        VREngine::sharedInstance()->requestDataFromServer();
        state->ticks = 0;
    }
}

void VideoRecommandView::internalUpdateHotword() {
    std::size_t start = _showHotwordRange.location + _showHotwordRange.length;
    if (start > _textAttriArray.size()) start = _textAttriArray.size();
    std::vector<TextAttr> rotated(_textAttriArray.begin() + start, _textAttriArray.end());
    rotated.insert(rotated.end(), _textAttriArray.begin(), _textAttriArray.begin() + start);
    _textAttriArray = std::move(rotated);
    _showHotwordRange = _horizonalView->setTextAttributtonArray(_textAttriArray, 20);
}

void VideoRecommandView::startTimer() {
    stopTimer();
    std::weak_ptr<VideoRecommandView> weak = std::static_pointer_cast<VideoRecommandView>(sharedView());
    _timer = platform::RunLoop::main().postAfter(kHotwordSeconds, [weak] {
        if (auto page = weak.lock()) {
            page->_timer = 0;
            page->timerOn();
        }
    });
}

void VideoRecommandView::stopTimer() {
    if (_timer) platform::RunLoop::main().cancel(_timer);
    _timer = 0;
}

void VideoRecommandView::onShow() {
    _videoShow->onShow();
    if (_serverErrCode == -1) VREngine::sharedInstance()->requestDataFromServer();
    startTimer();
}

void VideoRecommandView::onHide() { _videoShow->onHide(); }

std::string VideoRecommandView::searchAddress(const std::string& keyword) const {
    std::string domain = VideoServiceSettings::withScheme(VREngine::sharedInstance()->searchDomain());
    return platform::stringWithFormat("%@/index.php?kw=%@", domain,
                                      platform::addPercentEscapesUnreserved(keyword));
}

std::string VideoRecommandView::generateSearchURLString() const {
    const std::string& text = _searchField->text();
    if (!text.empty()) return searchAddress(text);
    const std::string& placeholder = _searchField->placeholder();
    if (!placeholder.empty() && placeholder != kVideoSearchPlaceholder) return searchAddress(placeholder);
    return platform::stringWithFormat(
        "%@", VideoServiceSettings::withScheme(VREngine::sharedInstance()->searchDomain()));
}

void VideoRecommandView::openURL(const std::optional<std::string>& address) {
    if (!address) return;
    std::string text = *address;
    // Addresses of the video component's own search arrive escaped; the rest is escaped here, where an
    // existing escape stays as it is.
    if (!text.empty() && text.find(VideoServiceSettings::searchStatisticsURL()) == std::string::npos)
        text = platform::addPercentEscapes(text);
    auto url = platform::URL::URLWithString(text);
    if (!url) return;
    LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*url, true);
}

void VideoRecommandView::titileOnClick() {
    openURL(VideoServiceSettings::withScheme(VREngine::sharedInstance()->searchDomain()));
}

void VideoRecommandView::gotoTop() { openURL(VideoServiceSettings::rankingPageURL()); }

void VideoRecommandView::searchButtonIsClicked() {
    ModuleOperationStatistics::getInstance()->operationStatistics(51, 0, 0);
    std::string address = generateSearchURLString();
    if (!address.empty()) openURL(address);
}

bool VideoRecommandView::textFieldShouldReturn(platform::TextField&) {
    std::string address = generateSearchURLString();
    if (address.empty()) return false;
    openURL(address);
    return true;
}

void VideoRecommandView::click(HorizonalMultiButtons&, long index) {
    if (index < 0 || index >= static_cast<long>(_textAttriArray.size())) return;
    const TextAttr& word = _textAttriArray[index];
    openURL(word.url ? *word.url : searchAddress(word.text));
}

void VideoRecommandView::resultListViewOpenURL(SearchResultListView&, const std::string& address) {
    openURL(address);
}

void VideoRecommandView::textFieldDidBeginEditing(platform::TextField&) {
    if (_searchField->placeholder() != kVideoSearchPlaceholder) {
        _placeHolder = _searchField->placeholder();
        _searchField->setPlaceholder(kVideoSearchPlaceholder);
    }
    showSearchResultListView();
}

void VideoRecommandView::textFieldDidValueChanged() {
    if (_searchResultListView) _searchResultListView->setSearchKey(_searchField->text());
}

void VideoRecommandView::textFieldTextDidEndEditing() {
    if (_placeHolder) {
        _searchField->setPlaceholder(*_placeHolder);
        _placeHolder.reset();
    }
    hideSearchResultListView();
}

void VideoRecommandView::showSearchResultListView() {
    _searchResultListView = SearchResultListView::create();
    _searchResultListView->setDelegate(std::static_pointer_cast<SearchResultListViewDelegate>(
        std::static_pointer_cast<VideoRecommandView>(sharedView())));
    auto bridge = LMPluginBridge::sharedInstance();
    if (bridge->mainView()) {
        addSubview(_searchResultListView);
        _searchResultListView->setSearchKey(_searchField->text());
        if (auto cover = bridge->mainCoverView())
            cover->addTarget(
                this, [this](platform::Control&, platform::Event*) { cancelEditState(); },
                platform::ControlEventTouchUpInside);
    }
    platform::Rect target = frame();
    target.origin.y = kEditShift;
    platform::ViewAnimation::animateWithDuration(kEditSeconds, [this, target] { setFrame(target); });
    setNeedsLayout();
}

void VideoRecommandView::hideSearchResultListView() {
    if (_searchResultListView) {
        _searchResultListView->removeFromSuperview();
        _searchResultListView.reset();
    }
    LMPluginBridge::sharedInstance()->removeMainCoverView();
    platform::Rect target = frame();
    target.origin.y = 0;
    platform::ViewAnimation::animateWithDuration(kEditSeconds, [this, target] { setFrame(target); });
}

void VideoRecommandView::cancelEditState() { becomeFirstResponder(); }

void VideoRecommandView::touchesBegan(const platform::TouchSet& touches, platform::Event* event) {
    becomeFirstResponder();
    platform::View::touchesBegan(touches, event);
}

void VideoRecommandView::layoutSubviews() {
    platform::View::layoutSubviews();
    // Slid up while a suggestion list exists and is not hidden, also when the list could not be added to
    // the page (no main view).
    bool listShown = _searchResultListView && !_searchResultListView->isHidden();
    platform::Rect own = frame();
    own.origin.y = listShown ? kEditShift : 0;
    if (own != frame()) setFrame(own);

    bool portrait = videoPagePortrait();
    double W = own.width();
    double M = portrait ? 40 : 60;
    double titleY = portrait ? 40 : 50, fieldY = portrait ? 120 : 130, rowY = portrait ? 175 : 190;
    double showY = portrait ? 220 : 240, showH = portrait ? 640 : 310;

    platform::Rect field(M + 10, fieldY, W - 2 * M - 173, 61);
    _searchField->setFrame(field);
    platform::Rect background(field.x() - 12, field.y(), field.width() + 12, field.height());
    _bgSearchField->setFrame(background);
    if (_searchResultListView)
        _searchResultListView->setFrame(platform::Rect(M, background.maxY(), background.width(), 200));
    platform::Rect search(background.maxX() + 8, background.y(), 165, 61);
    _searchButton->setFrame(search);
    platform::Size title = _titleView->frame().size;
    _titleView->setFrame(platform::Rect((W - title.width) / 2, titleY, title.width, title.height));
    _videoShow->setFrame(platform::Rect(M, showY, W - 2 * M, showH));
    _horizonalView->setFrame(platform::Rect(M + 2, rowY, background.width() - 2, 30));
    double topWidth = _topView->frame().width();
    _topView->setFrame(
        platform::Rect(search.x() + std::ceil((search.width() - topWidth) / 2), rowY, topWidth, 30));
    _topView->setImageEdgeInsets(platform::EdgeInsets{0, 0, 0, 55});
    _showHotwordRange = _horizonalView->setTextAttributtonArray(_textAttriArray, 20);

    if (_searchField->isEditing() && _searchResultListView) {
        auto bridge = LMPluginBridge::sharedInstance();
        auto cover = bridge->currentCoverView();
        std::vector<std::string> holes;
        for (const auto& view : {std::static_pointer_cast<platform::View>(_searchResultListView),
                                 std::static_pointer_cast<platform::View>(_searchButton),
                                 std::static_pointer_cast<platform::View>(_searchField)}) {
            // The whole rectangle is converted: in landscape the cover lies in a rotated space, where a
            // converted origin alone would open the hole beside the view and the cover would take its taps.
            platform::Rect rect = view->frame();
            if (cover) rect = convertRectToView(rect, cover.get());
            holes.push_back(platform::stringFromRect(rect));
        }
        bridge->setCoverViewExceptionalRects(holes);
    }
}

}  // namespace browser
