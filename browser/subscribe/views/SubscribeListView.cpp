/*
 * Builds the picker's panel and keeps its parts in place as the size changes. create stores the
 * mode flags and then calls loadSubviews, which makes the parts once; layoutSubviews computes
 * their final frames from the current bounds. A tap on the done button goes through
 * onDoneButtonClicked to the delegate, which decides what happens next.
 */
#include "browser/subscribe/views/SubscribeListView.h"

#include <cmath>

#include "browser/subscribe/views/SubscribeImages.h"
#include "platform/ui/Font.h"

namespace browser {

std::shared_ptr<SubscribeListView> SubscribeListView::create(const platform::Rect& frame, bool isForLook,
                                                             bool isForQuickLink) {
    auto view = platform::View::make<SubscribeListView>(frame);
    view->setBackgroundColor(platform::Color::clearColor());
    view->isForLook = isForLook;
    view->isForQuickLink = isForQuickLink;
    // Must follow the two flags, because loadSubviews hands them on to the channel collection.
    view->loadSubviews();
    return view;
}

void SubscribeListView::loadSubviews() {
    if (auto pattern = subscribeImage("subscribe_bg.png"))
        setBackgroundColor(platform::Color::patternImage(pattern));
    layer().setCornerRadius(5);
    setClipsToBounds(true);
    _titleView = platform::View::create();
    if (auto bar = subscribeImage("addrss_titlebg.png"))
        _titleView->setBackgroundColor(platform::Color::patternImage(bar->stretchableImage(3, 0)));
    addSubview(_titleView);
    _title = platform::Label::create();
    _title->setFont(platform::Font::systemFontOfSize(24));
    _title->setTextColor(platform::Color::blackColor());
    _title->setBackgroundColor(std::nullopt);
    _title->setText(subscribeText("KLReader_addChannelLabel"));
    _titleView->addSubview(_title);
    _backButton = platform::Button::create();
    if (auto normal = subscribeImage("addrss_back_normal.png"))
        _backButton->setBackgroundImage(normal->stretchableImage(21, 0), platform::ControlStateNormal);
    if (auto pressed = subscribeImage("addrss_back_pressed.png"))
        _backButton->setBackgroundImage(pressed->stretchableImage(21, 0), platform::ControlStateHighlighted);
    _backButton->setTitle(subscribeText("KLCommonMsg_Done"), platform::ControlStateNormal);
    _backButton->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    _backButton->setTitleColor(platform::Color::rgb255(80, 80, 80), platform::ControlStateNormal);
    _backButton->setTitleColor(platform::Color::whiteColor(), platform::ControlStateHighlighted);
    // The panel owns the button and the button owns its handler, so a strong pointer in the
    // handler would form a cycle and keep the panel alive for good.
    std::weak_ptr<SubscribeListView> weak = std::static_pointer_cast<SubscribeListView>(sharedView());
    _backButton->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto me = weak.lock()) me->onDoneButtonClicked();
        },
        platform::ControlEventTouchUpInside);
    _titleView->addSubview(_backButton);
    // Only a starting frame; layoutSubviews replaces it with the full width and the height left
    // under the title bar.
    _channelIconTable =
        ChannelCollectionView::create(platform::Rect(0, 55, 470, 485), isForLook, isForQuickLink);
    addSubview(_channelIconTable);
    // Of this frame only the height of 10 lasts, since layoutSubviews reads it back. A panel
    // created with an empty rectangle starts with y = -10 and width 0 here until it is laid out.
    _bottomDecoration =
        platform::ImageView::create(platform::Rect(0, bounds().height() - 10, bounds().width(), 10));
    if (auto bottom = subscribeImage("channellist_flow_bottom.png"))
        _bottomDecoration->setImage(bottom->stretchableImage(2, 10));
    // Added last, so it lies over the lower edge of the columns.
    addSubview(_bottomDecoration);
}

void SubscribeListView::layoutSubviews() {
    platform::View::layoutSubviews();
    double w = bounds().width(), h = bounds().height();
    _titleView->setFrame(platform::Rect(0, 0, w, 55));
    double barW = _titleView->bounds().width(), barH = _titleView->bounds().height();
    // The label must be fitted before its size is read, or the centring below would use an
    // outdated size.
    _title->sizeToFit();
    platform::Size t = _title->frame().size;
    _title->setFrame(platform::Rect((barW - t.width) / 2, (barH - t.height) / 2, t.width, t.height));
    // For a 700 x 540 panel the button sits at x = 700 - 95 = 605, which leaves 20 points to its
    // right, and at y = floor((55 - 34) / 2) = 10. The columns then get 540 - 55 = 485 points of
    // height and the decoration starts at 530.
    _backButton->setFrame(platform::Rect(barW - 95, std::floor((barH - 34) / 2), 75, 34));
    _channelIconTable->setFrame(platform::Rect(0, std::floor(barH), w, h - barH));
    _channelIconTable->setNeedsLayout();
    // Lays the columns out at once, so their contents match the new frame when this method
    // returns.
    _channelIconTable->layoutIfNeeded();
    double bottom = _bottomDecoration->frame().height();
    _bottomDecoration->setFrame(platform::Rect(0, h - bottom, w, bottom));
}

void SubscribeListView::onDoneButtonClicked() {
    // The delegate is held weakly; with none set, or one already destroyed, the tap does nothing.
    if (auto d = delegate.lock()) d->handleDoneButtonClicked();
}

}  // namespace browser
