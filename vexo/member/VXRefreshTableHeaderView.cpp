/*
 * Turns a table's scroll events into three header states and moves the table's top inset to match.
 * Dragging switches between Normal and Pulling, letting go far enough asks the delegate to
 * refresh, and Loading lasts until the owner reports the end. The delegate is asked afresh whether
 * it is loading, so its answer and the header's state have to change together.
 */
#include "vexo/member/VXRefreshTableHeaderView.h"

#include <algorithm>

#include "platform/base/DateFormatter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace vexo {

void VXRefreshTableHeaderView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setAutoresizingMask(platform::FlexibleWidth);
    setBackgroundColor(platform::Color{226 / 255.0, 231 / 255.0, 237 / 255.0, 1});
    const double w = frame.size.width, h = frame.size.height;
    _lastUpdatedLabel = platform::Label::create({0, h - 30, w, 20});
    _lastUpdatedLabel->setAutoresizingMask(platform::FlexibleWidth);
    _lastUpdatedLabel->setFont(platform::Font::systemFontOfSize(12));
    _lastUpdatedLabel->setTextColor(platform::Color{87 / 255.0, 108 / 255.0, 137 / 255.0, 1});
    _lastUpdatedLabel->setBackgroundColor(platform::Color{0, 0, 0, 0});
    _lastUpdatedLabel->setTextAlignment(platform::TextAlignment::Center);
    addSubview(_lastUpdatedLabel);
    _statusLabel = platform::Label::create({0, h - 48, w, 20});
    _statusLabel->setAutoresizingMask(platform::FlexibleWidth);
    _statusLabel->setFont(platform::Font::boldSystemFontOfSize(13));
    _statusLabel->setTextColor(platform::Color{87 / 255.0, 108 / 255.0, 137 / 255.0, 1});
    _statusLabel->setBackgroundColor(platform::Color{0, 0, 0, 0});
    _statusLabel->setTextAlignment(platform::TextAlignment::Center);
    addSubview(_statusLabel);
    _activityView = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    _activityView->setFrame({25, h - 38, 20, 20});
    addSubview(_activityView);
    // Comes last because it writes to the label and stops the spinner made above. No delegate is
    // set yet, so the date stays blank until a later refresh.
    setState(State::Normal);
}

void VXRefreshTableHeaderView::setState(State state) {
    switch (state) {
        case State::Pulling:
            _statusLabel->setText(kTextRelease);
            break;
        case State::Normal:
            _statusLabel->setText(kTextPull);
            _activityView->stopAnimating();
            refreshLastUpdatedDate();
            break;
        case State::Loading:
            _statusLabel->setText(kTextLoading);
            _activityView->startAnimating();
            break;
    }
    _state = state;
}

void VXRefreshTableHeaderView::refreshLastUpdatedDate() {
    auto d = delegate.lock();
    if (!d) return;
    const auto date = d->refreshTableHeaderDataSourceLastUpdated(*this);
    _lastUpdatedLabel->setText("最后更新: " +
                               platform::WallClock::formatter("yyyy-MM-dd HH:mm:ss").stringFromDate(date));
}

bool VXRefreshTableHeaderView::delegateLoading() {
    auto d = delegate.lock();
    return d && d->refreshTableHeaderDataSourceIsLoading(*this);
}

void VXRefreshTableHeaderView::refreshScrollViewDidScroll(platform::ScrollView& scrollView) {
    // The offset is negative while the content is pulled below its top.
    const double y = scrollView.contentOffset().y;
    if (_state == State::Loading) {
        // Keep the header in view while the table is scrolled within it.
        const double top = std::min(std::max(-y, 0.0), kLoadingInset);
        // An offset of -100 gives an inset of 60, -30 gives 30 and 10 gives 0.
        auto inset = scrollView.contentInset();
        inset.top = top;
        scrollView.setContentInset(inset);
        return;
    }
    if (!scrollView.isDragging()) return;
    const bool loading = delegateLoading();
    // Pulled to -70 the header turns to Pulling, and eased back to -40 it returns to Normal. At
    // exactly -65 it keeps its state.
    if (_state == State::Pulling && y > -kTriggerDistance && y < 0 && !loading)
        setState(State::Normal);
    else if (_state == State::Normal && y < -kTriggerDistance && !loading)
        setState(State::Pulling);
    auto inset = scrollView.contentInset();
    if (inset.top != 0) {
        inset.top = 0;
        scrollView.setContentInset(inset);
    }
}

void VXRefreshTableHeaderView::refreshScrollViewDidEndDragging(platform::ScrollView& scrollView) {
    // Tests the offset and not the state, so letting go at exactly -65 refreshes. A load already
    // running is not started twice.
    if (scrollView.contentOffset().y > -kTriggerDistance || delegateLoading()) return;
    auto d = delegate.lock();
    if (!d) return;
    // The delegate must report loading by the time this call returns, or the check below leaves
    // the header as it was.
    d->refreshTableHeaderDidTriggerRefresh(*this);
    // The delegate may have refused the refresh (no network, say): then there is nothing to wait for.
    if (!delegateLoading()) return;
    setState(State::Loading);
    auto inset = scrollView.contentInset();
    inset.top = kLoadingInset;
    scrollView.setContentInset(inset);
}

void VXRefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(
    platform::ScrollView& scrollView) {
    // Scrolling and dragging do not leave Loading, so the owner has to call this when a load ends,
    // failed loads included.
    auto inset = scrollView.contentInset();
    inset.top = 0;
    scrollView.setContentInset(inset);
    setState(State::Normal);
}

}  // namespace vexo
