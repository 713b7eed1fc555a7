#include "browser/reader/views/RSSPageToolBarView.h"

#include "browser/reader/LMPluginReader.h"
#include "browser/shell/categories/ButtonHelper.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {
constexpr double kSlotWidth = 60, kSlotHeight = 47, kGap = 15;
constexpr const char* kMyMicroblogTitle = "我的微博";

std::shared_ptr<platform::Image> toolbarImage(const std::string& name) {
    return platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/Toolbar/" + name);
}

std::shared_ptr<platform::Button> toolbarButton(const std::string& normal, const std::string& pressed) {
    return ButtonHelper::buttonWithImage(toolbarImage(normal), toolbarImage(pressed));
}
}  // namespace

std::shared_ptr<RSSPageToolBarView> RSSPageToolBarView::initWithFrameTitle(const platform::Rect& frame,
                                                                           const std::string& title) {
    auto bar = make<RSSPageToolBarView>(frame);
    bar->build(title);
    return bar;
}

void RSSPageToolBarView::build(const std::string& title) {
    _backButton = toolbarButton("rss_backward_normal.png", "rss_backward_pressed.png");
    addSubview(_backButton);
    _rssCatalogButton = toolbarButton("rss_channel_normal.png", "rss_channel_pressed.png");
    addSubview(_rssCatalogButton);
    _sendButton = toolbarButton("rss_comment_normal.png", "rss_comment_normal.png");
    addSubview(_sendButton);
    _rightView = platform::View::create();
    addSubview(_rightView);
    _refreshButton = toolbarButton("rss_refresh_normal.png", "rss_refresh_pressed.png");
    _rightView->addSubview(_refreshButton);
    auto newMark = toolbarImage("new.png");
    _iconViewNew = platform::ImageView::create(
        {28, 6, newMark ? newMark->size().width : 0, newMark ? newMark->size().height : 0});
    _iconViewNew->setImage(newMark);
    _iconViewNew->setHidden(true);
    _refreshButton->addSubview(_iconViewNew);
    if (title == kMyMicroblogTitle) {
        _updateMessageCount = UpdateMessageCount::create({43, 8, 27, 22});
        if (auto background = toolbarImage("number_bg.png"))
            _updateMessageCount->setImage(background->stretchableImage(13, 0));
        _updateMessageCount->setDelegate(std::static_pointer_cast<RSSPageToolBarView>(shared_from_this()));
        for (const auto& label :
             {_updateMessageCount->updateMessageLabel(), _updateMessageCount->plusLabel()}) {
            label->setBackgroundColor(platform::Color::clearColor());
            label->setTextColor(platform::Color::whiteColor());
            label->setTextAlignment(platform::TextAlignment::Center);
            label->setFont(platform::Font::systemFontOfSize(14));
        }
        _updateMessageCount->updateMessageLabel()->setFrame({0, 0, 23, 18});
        _updateMessageCount->plusLabel()->setFrame({21, 3, 10, 10});
        _updateMessageCount->plusLabel()->setText("+");
        _updateMessageCount->plusLabel()->setHidden(true);
        _refreshButton->addSubview(_updateMessageCount);
        updateMessageCountInternal(static_cast<int>(UpdateMessageCount::getCurrentMessageCount()));
    }
    _fullButton = toolbarButton("rss_full_normal.png", "rss_full_pressed.png");
    _rightView->addSubview(_fullButton);
    _activityIndicatorView =
        platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    _rightView->addSubview(_activityIndicatorView);
}

RSSPageToolBarView::~RSSPageToolBarView() {
    if (_updateMessageCount) _updateMessageCount->setDelegate({});
}

void RSSPageToolBarView::setFrame(const platform::Rect& frame) {
    View::setFrame(frame);
    setNeedsLayout();
}

void RSSPageToolBarView::layoutSubviews() {
    const double W = frame().size.width, H = frame().size.height;
    const double y = (H - kSlotHeight) * 0.5;
    _backButton->setFrame({kGap, y, kSlotWidth, kSlotHeight});
    _rssCatalogButton->setFrame({_backButton->frame().maxX() + kGap, y, kSlotWidth, kSlotHeight});
    _refreshButton->setFrame({0, y, kSlotWidth, kSlotHeight});
    _activityIndicatorView->setFrame(_refreshButton->frame());
    _fullButton->setFrame({_refreshButton->frame().maxX() + kGap, y, kSlotWidth, kSlotHeight});
    const double groupWidth = _fullButton->frame().maxX() + kGap;
    _rightView->setFrame({W - groupWidth, _rightView->frame().origin.y, groupWidth, H});
    const platform::Size send = _sendButton->frame().size;
    _sendButton->setFrame(
        {_rightView->frame().origin.x - 2 * send.width, (H - send.height) * 0.5, send.width, send.height});
}

void RSSPageToolBarView::startRefreshAnimation() {
    _activityIndicatorView->setFrame(_refreshButton->frame());
    _refreshButton->setHidden(true);
    _activityIndicatorView->startAnimating();
}

void RSSPageToolBarView::stopRefreshAnimation() {
    _activityIndicatorView->stopAnimating();
    _refreshButton->setHidden(false);
}

bool RSSPageToolBarView::isRefreshing() const { return _refreshButton->isHidden(); }

void RSSPageToolBarView::onUpdateScreenMode() {
    const bool full = LMPluginReader::isFullScreen();
    _fullButton->setImage(toolbarImage(full ? "rss_unfull_normal.png" : "rss_full_normal.png"),
                          platform::ControlStateNormal);
    _fullButton->setImage(toolbarImage(full ? "rss_unfull_pressed.png" : "rss_full_pressed.png"),
                          platform::ControlStateHighlighted);
}

void RSSPageToolBarView::updateMessageCount(const platform::Value& count) {
    if (!_updateMessageCount) return;
    if (count.isNumber())
        updateMessageCountInternal(count.intValue());
    else if (count.isString())
        _updateMessageCount->setHidden(true);
}

void RSSPageToolBarView::updateMessageCountInternal(int count) {
    if (!_updateMessageCount) return;
    if (count == 0) {
        _updateMessageCount->setHidden(true);
        return;
    }
    auto label = _updateMessageCount->updateMessageLabel();
    const bool small = count >= 1 && count <= 49;
    label->setText(std::to_string(small ? count : 50));
    platform::Rect badge = _updateMessageCount->frame();
    badge.size.width = small ? 27 : 36;
    _updateMessageCount->setFrame(badge);
    platform::Rect text = label->frame();
    text.origin.x = 2;
    label->setFrame(text);
    _updateMessageCount->plusLabel()->setHidden(small);
    _updateMessageCount->setHidden(false);
}

}  // namespace browser
