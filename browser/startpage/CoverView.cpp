#include "browser/startpage/CoverView.h"

#include <cmath>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/startpage/ExtendPageControl.h"
#include "browser/startpage/VREngine.h"
#include "browser/tabs/LMPluginBridge.h"
#include "kit/ImageDownloader.h"
#include "platform/base/Format.h"
#include "platform/base/URL.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

namespace {

std::shared_ptr<platform::Image> image(const char* name) {
    return platform::Image::imageNamed(std::string("StartViewResources.bundle/Images/videoshow/") + name);
}

std::shared_ptr<platform::Image> stretchable(const char* name, int left, int top) {
    auto picture = image(name);
    return picture ? picture->stretchableImage(left, top) : nullptr;
}

platform::Size sizeOf(const std::shared_ptr<platform::Image>& picture) {
    return picture ? picture->size() : platform::Size{};
}

// The automatic changes before the first focus notification, one count for the process.
struct CoverChangeCounter {
    int count = 0;
};

}  // namespace

int CoverView::changeCount() { return platform::Singletons::get<CoverChangeCounter>()->count; }

void CoverView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    double W = frame.width(), H = frame.height();
    auto background = platform::ImageView::create(bounds());
    background->setImage(stretchable("bg_channelview.png", 8, 35));
    background->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    addSubview(background);

    _scrollView = platform::ScrollView::create(bounds());
    _scrollView->setDelegate(std::static_pointer_cast<CoverView>(sharedView()));
    _scrollView->setScrollEnabled(true);
    _scrollView->setPagingEnabled(true);
    _scrollView->setShowsHorizontalScrollIndicator(false);
    _scrollView->setShowsVerticalScrollIndicator(false);
    _scrollView->setBounces(false);
    _scrollView->setBackgroundColor(platform::Color::clearColor());
    addSubview(_scrollView);

    auto arrow = [&](const char* normal, const char* pressed, double x, std::function<void()> action) {
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        auto picture = image(normal);
        button->setImage(picture, platform::ControlStateNormal);
        button->setImage(image(pressed), platform::ControlStateHighlighted);
        button->setBackgroundColor(platform::Color::clearColor());
        platform::Size size = sizeOf(picture);
        button->setFrame(
            platform::Rect(x < 0 ? W - size.width - 4 : x, (H - size.height) / 2, size.width, size.height));
        button->addTarget(
            this, [action](platform::Control&, platform::Event*) { action(); },
            platform::ControlEventTouchUpInside);
        addSubview(button);
        return button;
    };
    _leftButton = arrow("left_normal.png", "left_press.png", 4, [this] { leftArrowClicked(); });
    _rightButton = arrow("right_normal.png", "right_press.png", -1, [this] { rightArrowClicked(); });

    auto bottomImage = stretchable("bg_bottom.png", 19, 15);
    double bottomHeight = sizeOf(bottomImage).height;
    _bottomView = platform::ImageView::create(platform::Rect(0, H - bottomHeight, W, bottomHeight));
    _bottomView->setImage(bottomImage);
    _bottomView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleBottomMargin);
    _bottomView->setUserInteractionEnabled(true);
    _bottomView->setHidden(true);
    addSubview(_bottomView);
    _pageView = ExtendPageControl::initWithTitleArray(platform::Value::array({"1", "2"}));
    _pageView->setFont(platform::Font::systemFontOfSize(15));
    _pageView->setNormalcolor(platform::Color::colorWithWhite(1, 0.5));
    _pageView->setSelectedColor(platform::Color::colorWithWhite(1));
    _pageView->setHighlightColor(platform::Color::colorWithWhite(1));
    _pageView->setSelectedImage(image("bg_number_press.png"));
    _pageView->setNormalImage(image("bg_number_normal.png"));
    _pageView->setLeftIndicatorImage(image("leftIndicator_normal.png"), image("leftIndicator_press.png"));
    _pageView->setRightIndicatorImage(image("rightIndicator_normal.png"), image("rightIndicator_press.png"));
    _pageView->setSegSpace(0);
    _pageView->setSelectedIndex(0, false);
    _pageView->addTarget(
        this, [this](platform::Control&, platform::Event*) { pageVIewIndexChanged(); },
        platform::ControlEventValueChanged);
    _bottomView->addSubview(_pageView);

    auto descriptionImage = stretchable("bg_description.png", 7, 24);
    double barHeight = sizeOf(descriptionImage).height;
    _descriptionView = platform::ImageView::create(platform::Rect(0, 0, W, barHeight));
    _descriptionView->setImage(descriptionImage);
    _descriptionView->setAutoresizingMask(platform::FlexibleWidth);
    _descriptionView->setUserInteractionEnabled(true);
    addSubview(_descriptionView);
    auto playImage = image("description_indicator.png");
    platform::Size playSize = sizeOf(playImage);
    _playIndicator = platform::ImageView::create(
        platform::Rect(10, std::ceil((barHeight - playSize.height) / 2), playSize.width, playSize.height));
    _playIndicator->setImage(playImage);
    _playIndicator->setUserInteractionEnabled(true);
    _descriptionView->addSubview(_playIndicator);
    _playButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _playButton->setFrame(_playIndicator->bounds());
    _playButton->setBackgroundColor(platform::Color::clearColor());
    _playButton->addTarget(
        this, [this](platform::Control&, platform::Event*) { onPlay(); },
        platform::ControlEventTouchUpInside);
    _playIndicator->addSubview(_playButton);
    _descriptionLable = RTAttributedLabel::create();
    _descriptionLable->setLineBreakMode(platform::LineBreakMode::WordWrap);
    _descriptionLable->setBackgroundColor(platform::Color::clearColor());
    _descriptionLable->setNumberOfLines(1);
    _descriptionLable->setFlineSpacing(4);
    _descriptionView->addSubview(_descriptionLable);

    layer().setCornerRadius(3);
    setClipsToBounds(true);

    std::weak_ptr<CoverView> weak = std::static_pointer_cast<CoverView>(sharedView());
    _observer = platform::NotificationCenter::defaultCenter()->addObserver(
        VideoRecommandFocusUpdateNotification, nullptr, [weak](const platform::Notification&) {
            if (auto view = weak.lock()) view->onVideoRecommandFocusUpdate();
        });
    updateData();
}

CoverView::~CoverView() {
    platform::NotificationCenter::defaultCenter()->removeObserver(_observer);
    cancelTimer();
}

void CoverView::updateData() {
    _coverDatas = VREngine::sharedInstance()->focus();
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < _coverDatas.size(); ++i)
        titles.push_back(platform::stringWithFormat("%i", static_cast<int>(i + 1)));
    updatePageView(titles);
    pageVIewIndexChanged();
    updateScrollView(_coverDatas);
    setNeedsLayout();
}

void CoverView::updatePageView(const std::vector<std::string>& titles) {
    platform::Value items = platform::Value::array();
    for (const auto& title : titles) items.append(title);
    _pageView->setItemArray(items);
    platform::Size size = _pageView->preferSize(platform::Size{37, _bottomView->frame().height()});
    _pageView->setFrame(platform::Rect(0, 0, size.width, size.height));
}

void CoverView::onVideoRecommandFocusUpdate() {
    _requestFinished = true;
    updateData();
}

std::shared_ptr<platform::Button> CoverView::makeCoverButton(const VRDataItemFocus& cover) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setBackgroundColor(platform::Color::clearColor());
    button->setFrame(platform::Rect(platform::Point{}, _scrollView->bounds().size));
    button->setBackgroundImage(image("default_cover.png"), platform::ControlStateNormal);
    std::weak_ptr<platform::Button> weakButton = button;
    kit::ImageDownloader::shared().download(cover.coverURL, [weakButton](auto picture, const std::string&) {
        if (auto target = weakButton.lock(); target && picture)
            target->setBackgroundImage(picture, platform::ControlStateNormal);
    });
    // The address travels with the button as an unseen title.
    button->setTitle(cover.url, platform::ControlStateNormal);
    button->setTitleColor(platform::Color::clearColor(), platform::ControlStateNormal);
    platform::Button* raw = button.get();
    button->addTarget(
        this, [this, raw](platform::Control&, platform::Event*) { openCoverUrl(*raw); },
        platform::ControlEventTouchUpInside);
    return button;
}

void CoverView::placeButtons() {
    double x = 0;
    platform::Size size = _scrollView->bounds().size;
    for (auto& button : _imageButtonsArray) {
        button->setFrame(platform::Rect(x, 0, size.width, size.height));
        x += size.width;
    }
    _scrollView->setContentSize(platform::Size{x, size.height});
}

void CoverView::updateScrollView(const std::vector<VRDataItemFocus>& covers) {
    for (auto& button : _imageButtonsArray) button->removeFromSuperview();
    _imageButtonsArray.clear();
    for (const auto& cover : covers) {
        auto button = makeCoverButton(cover);
        _imageButtonsArray.push_back(button);
        _scrollView->addSubview(button);
    }
    if (covers.size() >= 2) {
        auto first = makeCoverButton(covers.front());
        auto last = makeCoverButton(covers.back());
        _imageButtonsArray.push_back(first);
        _imageButtonsArray.insert(_imageButtonsArray.begin(), last);
        _scrollView->addSubview(first);
        _scrollView->addSubview(last);
    }
    placeButtons();
    double width = _scrollView->bounds().width();
    _scrollView->setContentOffset(platform::Point{covers.size() < 2 ? 0 : width, 0}, false);
}

void CoverView::pageVIewIndexChanged() {
    int k = _pageView->selectedIndex();
    if (k < 0 || k >= static_cast<int>(_coverDatas.size())) return;
    adjustContentOffset(k);
    updateDescription(_coverDatas[k].content, _coverDatas[k].title.value_or(""));
    startTimer();
}

void CoverView::adjustContentOffset(int index) {
    double width = _scrollView->bounds().width();
    int page = _coverDatas.size() >= 2 ? index + 1 : index;
    _scrollView->setContentOffset(platform::Point{page * width, _scrollView->contentOffset().y}, false);
}

void CoverView::updateDescription(const std::string& description, const std::string& title) {
    std::string prefix = title.empty() ? std::string() : platform::stringWithFormat("《%@》", title);
    std::string text = platform::stringWithFormat("%@  %@", prefix, description);
    platform::AttributedString attributed(text);
    platform::TextAttributes base;
    base.font = platform::Font::boldSystemFontOfSize(20);
    base.foregroundColor = platform::Color::colorWithWhite(1);
    attributed.setAttributes(base, platform::Utf16Range{0, platform::utf16Length(text)});
    if (!prefix.empty())
        attributed.setForegroundColor(platform::Color::rgba(1, 1, 0),
                                      platform::Utf16Range{0, platform::utf16Length(prefix)});
    _descriptionLable->setAttributedText(attributed);
}

void CoverView::startTimer() {
    cancelTimer();
    std::weak_ptr<CoverView> weak = std::static_pointer_cast<CoverView>(sharedView());
    _timer = platform::RunLoop::main().postAfter(kChangeSeconds, [weak] {
        if (auto view = weak.lock()) {
            view->_timer = 0;
            view->changeCover();
        }
    });
}

void CoverView::cancelTimer() {
    if (_timer) platform::RunLoop::main().cancel(_timer);
    _timer = 0;
}

void CoverView::changeCover() {
    int n = static_cast<int>(_coverDatas.size());
    int k = _pageView->selectedIndex();
    if (n >= 1) _pageView->setSelectedIndex(k < n - 1 ? k + 1 : 0);
    if (!_requestFinished) {
        auto counter = platform::Singletons::get<CoverChangeCounter>();
        if (++counter->count >= kRetryEveryChanges) {
            counter->count = 0;
            VREngine::sharedInstance()->requestDataFromServer();
        }
    }
}

void CoverView::leftArrowClicked() {
    int n = static_cast<int>(_coverDatas.size());
    if (n == 0) return;
    int k = _pageView->selectedIndex();
    _pageView->setSelectedIndex(k > 0 ? k - 1 : n - 1);
}

void CoverView::rightArrowClicked() {
    int n = static_cast<int>(_coverDatas.size());
    if (n == 0) return;
    int k = _pageView->selectedIndex();
    _pageView->setSelectedIndex(k < n - 1 ? k + 1 : 0);
}

void CoverView::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    double width = scrollView.bounds().width();
    if (width <= 0) return;
    int p = static_cast<int>(scrollView.contentOffset().x / width);
    int c = static_cast<int>(_imageButtonsArray.size());
    int index = p;
    if (c >= 3) {
        if (p == c - 1) {
            scrollView.setContentOffset(platform::Point{width, scrollView.contentOffset().y}, false);
            index = 0;
        } else if (p == 0) {
            scrollView.setContentOffset(platform::Point{(c - 2) * width, scrollView.contentOffset().y},
                                        false);
            index = c - 3;
        } else {
            index = p - 1;
        }
    }
    if (index != _pageView->selectedIndex()) _pageView->setSelectedIndex(index);
}

void CoverView::openCoverUrl(const platform::Button& button) {
    auto title = button.titleForState(platform::ControlStateNormal);
    if (!title || title->empty()) return;
    if (auto url = platform::URL::URLWithString(*title))
        LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*url, true);
}

std::shared_ptr<platform::Button> CoverView::getCurrentCoverButton() const {
    int k = _pageView->selectedIndex();
    int n = static_cast<int>(_coverDatas.size());
    if (k < 0 || k >= n) return nullptr;
    std::size_t index = n >= 2 ? k + 1 : k;
    return index < _imageButtonsArray.size() ? _imageButtonsArray[index] : nullptr;
}

void CoverView::onPlay() {
    if (auto button = getCurrentCoverButton()) openCoverUrl(*button);
}

void CoverView::layoutSubviews() {
    platform::View::layoutSubviews();
    double W = bounds().width(), H = bounds().height();
    _scrollView->setFrame(bounds());
    if (!_imageButtonsArray.empty() &&
        _imageButtonsArray.front()->frame().size != _scrollView->bounds().size) {
        placeButtons();
        adjustContentOffset(_pageView->selectedIndex());
    }
    double bottomHeight = _bottomView->frame().height();
    _bottomView->setFrame(platform::Rect(0, H - bottomHeight, W, bottomHeight));
    platform::Size pageSize = _pageView->frame().size;
    _pageView->setFrame(platform::Rect((W - pageSize.width) / 2, 0, pageSize.width, pageSize.height));
    double barHeight = _descriptionView->frame().height();
    _descriptionView->setFrame(platform::Rect(0, H - barHeight, W, barHeight));
    double lineHeight = _descriptionLable->font().lineHeight();
    _descriptionLable->setFrame(platform::Rect(
        50, (barHeight - lineHeight - _descriptionLable->flineSpacing()) / 2, W - 50, lineHeight + 3));
    platform::Size left = _leftButton->frame().size, right = _rightButton->frame().size;
    _leftButton->setFrame(platform::Rect(4, (H - left.height) / 2, left.width, left.height));
    _rightButton->setFrame(
        platform::Rect(W - right.width - 4, (H - right.height) / 2, right.width, right.height));
}

}  // namespace browser
