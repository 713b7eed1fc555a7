/*
 * Turns scroll offsets into a small state machine of idle, dragging and loading, and draws each
 * state in a header placed just above the table's content. Once the view has loaded, drag
 * callbacks switch the text and arrow, and letting go far enough down calls the virtual
 * startLoading. The loading flag then redirects the same callbacks to adjusting the table's inset,
 * until stopLoading clears it and a completion step restores the idle header. Subclasses that
 * override the two loading methods need to reach these versions for the flag and the header to
 * change.
 */
#include "vexo/multiscreen/PullRefreshTableViewController.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewAnimation.h"
#include "vexo/multiscreen/VXNScreenImage.h"

namespace vexo {

using platform::Rect;

namespace {
// Rotates about the z axis, in the plane of the screen: M_PI turns the arrow upside down and 2 *
// M_PI brings it back upright.
platform::Transform3D turned(double angle) { return platform::Transform3D::rotation(angle, 0, 0, 1); }
}  // namespace

void PullRefreshTableViewController::viewDidLoad() {
    VXTableViewController::viewDidLoad();
    addPullToRefreshHeader();
}

void PullRefreshTableViewController::addPullToRefreshHeader() {
    const double w = tableView()->frame().width();
    const double h = kRefreshHeaderHeight;
    // The negative y puts the header above row zero, so it stays out of sight until the table is
    // pulled down or its top inset grows.
    _refreshHeaderView = platform::View::create(Rect(0, -h, w, h));
    _refreshHeaderView->setBackgroundColor(platform::Color::clearColor());
    _refreshLabel = platform::Label::create(Rect(0, 0, w, h));
    _refreshLabel->setBackgroundColor(platform::Color::clearColor());
    _refreshLabel->setFont(platform::Font::boldSystemFontOfSize(12));
    _refreshLabel->setTextAlignment(platform::TextAlignment::Center);
    // Arrow and spinner share one x because only one of them shows at a time; a width of 320 gives
    // floor(170 / 2) = 85.
    _refreshArrow = platform::ImageView::create(Rect(std::floor((w - 150) / 2), 4, 27, 44));
    _refreshArrow->setImage(VXNScreenImage::arrowImage());
    _refreshSpinner = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::Gray);
    _refreshSpinner->setFrame(Rect(std::floor((w - 150) / 2), 16, 20, 20));
    _refreshSpinner->setHidesWhenStopped(true);
    _refreshHeaderView->addSubview(_refreshLabel);
    _refreshHeaderView->addSubview(_refreshArrow);
    _refreshHeaderView->addSubview(_refreshSpinner);
    tableView()->addSubview(_refreshHeaderView);
}

void PullRefreshTableViewController::layoutRefreshHeaderWithWidth(double w) {
    // A layout request can come before viewDidLoad has built the header.
    if (!_refreshHeaderView) return;
    const double h = kRefreshHeaderHeight;
    _refreshHeaderView->setFrame(Rect(0, -h, w, h));
    _refreshLabel->setFrame(Rect(20, 0, w, h));
    _refreshArrow->setFrame(Rect(std::floor((w - 150) / 2), 4, 27, 44));
    _refreshSpinner->setFrame(Rect(std::floor((w - 150) / 2), 16, 20, 20));
}

void PullRefreshTableViewController::refreshLayoutWithInterfaceOrientation(int) {
    layoutRefreshHeaderWithWidth(tableView()->frame().width());
}

void PullRefreshTableViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
    if (_isLoading) return;
    // Set only outside loading, so a drag begun during loading doesn't change the header's text or
    // arrow, even if loading ends midway.
    _isDragging = true;
}

void PullRefreshTableViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    const double offset = scrollView.contentOffset().y;
    const double h = kRefreshHeaderHeight;
    if (_isLoading) {
        if (offset > 0)
            scrollView.setContentInset({});
        else if (offset >= -h)
            scrollView.setContentInset({-offset, 0, 0, 0});
        return;
    }
    if (!_isDragging || offset >= 0 || !_refreshLabel) return;
    // With a height of 52, an offset of -60 shows the release text and a flipped arrow, while -30
    // shows the pull text and an upright one.
    const bool release = offset < -h;
    platform::ViewAnimation::animateWithDuration(0.25, [this, release] {
        _refreshLabel->setText(release ? _textRelease : _textPull);
        _refreshArrow->layer().setTransform(turned(release ? M_PI : 2 * M_PI));
    });
}

void PullRefreshTableViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
    const double offset = scrollView.contentOffset().y;
    if (_isLoading) {
        // Pushing the header partly out of view while loading, say to -30, and letting go ends the
        // loading state.
        if (offset > -kRefreshHeaderHeight) stopLoading();
        return;
    }
    _isDragging = false;
    if (offset <= -kRefreshHeaderHeight) startLoading();
}

void PullRefreshTableViewController::startLoading() {
    // Set before the inset changes, so scroll callbacks caused by that change take the loading
    // branch.
    _isLoading = true;
    auto table = tableView();
    platform::ViewAnimation::animateWithDuration(0.3, [this, table] {
        table->setContentInset({kRefreshHeaderHeight, 0, 0, 0});
        if (!_refreshLabel) return;
        _refreshLabel->setText(_textLoading);
        _refreshArrow->setHidden(true);
        _refreshSpinner->startAnimating();
    });
}

void PullRefreshTableViewController::stopLoading() {
    _isLoading = false;
    auto table = tableView();
    // The completion runs after the animation, when the screen may be gone, so it holds only a
    // weak reference. shared_from_this needs the controller to be owned by a shared_ptr.
    std::weak_ptr<platform::ViewController> weak = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    platform::ViewAnimation::animateWithDuration(
        0.3,
        [this, table] {
            table->setContentInset({});
            if (_refreshArrow) _refreshArrow->layer().setTransform(turned(2 * M_PI));
        },
        [weak](bool) {
            if (auto self = std::static_pointer_cast<PullRefreshTableViewController>(weak.lock()))
                self->stopLoadingComplete();
        });
}

// Runs after the inset animation, so the spinner stays visible while the header slides away.
void PullRefreshTableViewController::stopLoadingComplete() {
    if (!_refreshLabel) return;
    _refreshLabel->setText(_textPull);
    _refreshArrow->setHidden(false);
    _refreshSpinner->stopAnimating();
}

void PullRefreshTableViewController::refresh() {
    std::weak_ptr<platform::ViewController> weak = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    // The delayed call doesn't keep the screen alive, and it reaches a subclass's stopLoading
    // through virtual dispatch.
    platform::RunLoop::main().postAfter(2.0, [weak] {
        if (auto self = std::static_pointer_cast<PullRefreshTableViewController>(weak.lock())) self->stopLoading();
    });
}

}  // namespace vexo
