/*
 * Drives a pull header through three states from the scroll callbacks its owner forwards. While
 * the finger drags, the offset flips the state between kNormal and kReleaseToSync; lifting it far
 * enough asks the delegate to sync and enters kSyncing. The owner's finish call then takes the
 * inset away and, a little later, returns the header to kNormal. State changes go through
 * setState, which updates the text, arrow and spinner together. The delegate is held weakly and
 * may be gone.
 */
#include "browser/leftpanel/LeftPanelTableHeaderView.h"

#include <algorithm>
#include <cmath>

#include "browser/shell/categories/DateHelper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

std::shared_ptr<platform::Label> makeLabel(const platform::Rect& frame, double size) {
    auto label = platform::Label::create(frame);
    label->setAutoresizingMask(platform::FlexibleWidth);
    label->setFont(platform::Font::systemFontOfSize(size));
    label->setTextColor(platform::Color::blackColor());
    label->setBackgroundColor(platform::Color::clearColor());
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

}  // namespace

void LeftPanelTableHeaderView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    double w = frame.size.width, h = frame.size.height;
    setAutoresizingMask(platform::FlexibleWidth);
    setBackgroundColor(platform::Color::clearColor());
    // Everything is placed from the bottom edge, which a pull uncovers first: with a height of 480
    // this line starts at 450 and the status line at 432.
    _lastUpdatedLabel = makeLabel({0, h - 30, w, 20}, 14);
    addSubview(_lastUpdatedLabel);
    _statusLabel = makeLabel({0, h - 48, w, 20}, 15);
    addSubview(_statusLabel);
    _arrowImage = platform::Layer::create();
    _arrowImage->setFrame({15, h - 65, 30, 55});
    _arrowImage->setContentsGravity(platform::ContentsGravity::ResizeAspect);
    _arrowImage->setContents(platform::Image::imageNamed("blueArrow.png"));
    if (auto screen = platform::Screen::mainScreen()) _arrowImage->setContentsScale(screen->scale());
    layer().addSublayer(_arrowImage);
    _activityView = platform::ActivityIndicatorView::create({25, h - 38, 20, 20});
    _activityView->setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::Gray);
    addSubview(_activityView);
    setState(kNormal);
}

namespace {
// Turns the arrow to `to` over 0.18 seconds, from where it stands now.
void turnArrow(platform::Layer& arrow, const platform::Transform3D& to) {
    auto turn = platform::BasicAnimation::animationWithKeyPath("transform");
    // The start angle is read before setTransform below overwrites it. The animation does not
    // change the layer's own transform, so without that last call the arrow would jump back when
    // the animation ends.
    turn->fromValue = arrow.transform();
    turn->toValue = to;
    turn->setDuration(0.18);
    arrow.addAnimation(turn, "transform");
    arrow.setTransform(to);
}
}  // namespace

void LeftPanelTableHeaderView::setState(State s) {
    switch (s) {
        case kReleaseToSync:
            _statusLabel->setText(localized("KLCommonMsg_Sync_Release"));
            turnArrow(*_arrowImage, platform::Transform3D::rotation(M_PI, 0, 0, 1));
            break;
        case kNormal:
            // _state still holds the previous state here, because it is stored only after the
            // switch. The visible half turn is animated back only when a pull is given up.
            if (_state == kReleaseToSync) turnArrow(*_arrowImage, platform::Transform3D::identity());
            _statusLabel->setText(localized("KLCommonMsg_Sync_Enable"));
            _activityView->stopAnimating();
            _arrowImage->setHidden(false);
            // After a sync the hidden arrow still has its half turn from kReleaseToSync; this
            // resets it.
            _arrowImage->setTransform(platform::Transform3D::identity());
            break;
        case kSyncing:
            _statusLabel->setText(localized("KLCommonMsg_Syncing"));
            _activityView->startAnimating();
            _arrowImage->setHidden(true);
            break;
    }
    _state = s;
    if (s == kNormal) refreshLastUpdatedDate();
}

// Asks the delegate for the date and stores the finished text, prefix included, in the user
// defaults. Without a date the line goes blank and the stored text stays as it was.
void LeftPanelTableHeaderView::refreshLastUpdatedDate() {
    auto d = delegate();
    auto date = d ? d->tableHeaderDataSourceLastUpdated(*this) : std::nullopt;
    if (!date) {
        _lastUpdatedLabel->setText("");
        return;
    }
    std::string text =
        localized("KLCommonMsg_Sync_Time") + DateHelper::stringFromDate(*date, "yyyy-MM-dd HH:mm");
    _lastUpdatedLabel->setText(text);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(text), LeftPanelTableView_LastRefresh);
}

bool LeftPanelTableHeaderView::delegateIsLoading() {
    auto d = delegate();
    return d && d->tableHeaderDataSourceIsLoading(*this);
}

void LeftPanelTableHeaderView::refreshScrollViewDidScroll(platform::ScrollView& scrollView) {
    double y = scrollView.contentOffset().y;
    if (_state == kSyncing) {
        // The inset follows the offset within 0 and 60: an offset of -40 gives 40, -200 gives 60
        // and 10 gives 0.
        double top = std::min(std::max(-y, 0.0), kSyncingInset);
        scrollView.setContentInset({top, 0, 0, 0});
        return;
    }
    // Past this point only a finger may change the state; a list that merely coasts leaves it
    // alone.
    if (!scrollView.isDragging()) return;
    bool loading = delegateIsLoading();
    if (_state == kReleaseToSync && y > -kTriggerDistance && y < 0 && !loading)
        setState(kNormal);
    else if (_state == kNormal && y < -kTriggerDistance && !loading)
        setState(kReleaseToSync);
    if (scrollView.contentInset().top != 0) scrollView.setContentInset({0, 0, 0, 0});
}

void LeftPanelTableHeaderView::refreshScrollViewDidEndDragging(platform::ScrollView& scrollView) {
    bool loading = delegateIsLoading();
    // Exactly -65 counts as far enough here, although the scroll handler needs more than 65 to
    // show the release text. A load under way blocks a second request.
    if (scrollView.contentOffset().y > -kTriggerDistance || loading) return;
    // The delegate runs before kSyncing is set, so a state it sets during this call is
    // overwritten.
    if (auto d = delegate()) d->tableHeaderDidTriggerRefresh(*this);
    setState(kSyncing);
    auto* sv = &scrollView;
    platform::ViewAnimation::animateWithDuration(0.2, [sv] {
        sv->setContentInset({kSyncingInset, 0, 0, 0});
    });
}

// The state changes 0.1 seconds after the inset animation ends: with a delay of 3, the inset
// shrinks from 3.0 to 3.3 seconds and kNormal follows at 3.4. Weak references let the list and the
// header go away in the meantime.
void LeftPanelTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView& scrollView,
                                                                             double delay) {
    std::weak_ptr<platform::View> weakScroll = scrollView.sharedView();
    std::weak_ptr<LeftPanelTableHeaderView> weak =
        std::static_pointer_cast<LeftPanelTableHeaderView>(sharedView());
    platform::ViewAnimation::animateWithDuration(
        0.3, delay, 0,
        [weakScroll] {
            if (auto sv = std::static_pointer_cast<platform::ScrollView>(weakScroll.lock()))
                sv->setContentInset({0, 0, 0, 0});
        },
        {});
    platform::RunLoop::main().postAfter(delay + 0.4, [weak] {
        if (auto me = weak.lock()) me->setStateNormal();
    });
}

void LeftPanelTableHeaderView::setStatusText(const std::string& text) { _statusLabel->setText(text); }
void LeftPanelTableHeaderView::setLastUpdateTimeText(const std::string& text) {
    _lastUpdatedLabel->setText(text);
}

// Touches the spinner alone, so an owner can stop it while the state is still kSyncing.
void LeftPanelTableHeaderView::activityViewAnimatingState(bool animating) {
    if (animating)
        _activityView->startAnimating();
    else
        _activityView->stopAnimating();
}

}  // namespace browser
