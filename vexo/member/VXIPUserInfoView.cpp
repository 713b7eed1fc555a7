/*
 * Shows the account table and keeps its rows in step with the member's values, the bars' figures
 * and the orientation. initWithFrame creates the two row views and subscribes to the network and
 * rotation notices; addSubviews then makes the log-out button, copies the values down and fills
 * the rows, which the table's callbacks place into cells. Later figures reach the bars by tag
 * lookups in the growing view, and a tap on the button goes to userDelegate. Set the public values
 * before addSubviews, because the profile row is built from copies of them.
 */
#include "vexo/member/VXIPUserInfoView.h"

#include "platform/base/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/NetworkReachabilityMonitor.h"
#include "vexo/member/VXCustomProgressView.h"
#include "vexo/member/VXIPImage.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPUICommon.h"
#include "vexo/member/VXIPUserGrowingView.h"
#include "vexo/member/VXIPUserProfileView.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;
}

std::shared_ptr<VXIPUserInfoView> VXIPUserInfoView::create(const platform::Rect& frame) {
    return make<VXIPUserInfoView>(frame);
}

void VXIPUserInfoView::initWithFrame(const platform::Rect& frame) {
    TableView::initWithFrame(frame);
    setBackgroundColor(platform::Color::colorWithWhite(0.97, 1));
    // shared_from_this needs a shared_ptr that already owns the view. The observer blocks take a
    // weak pointer, so the notification centre does not keep the view alive through them.
    auto self = std::static_pointer_cast<VXIPUserInfoView>(shared_from_this());
    std::weak_ptr<VXIPUserInfoView> weak = self;
    auto center = platform::NotificationCenter::defaultCenter();
    _observers.push_back(center->addObserver(NetworkReachabilityNetworkStatusNotReachableNotification,
                                             nullptr, [weak](const platform::Notification&) {
                                                 if (auto s = weak.lock()) s->networkUnConnected();
                                             }));
    _observers.push_back(center->addObserver(platform::ApplicationWillChangeStatusBarOrientationNotification,
                                             nullptr, [weak](const platform::Notification&) {
                                                 if (auto s = weak.lock()) s->logoutButtonSubView();
                                             }));
    setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    setAllowsSelection(false);
    _userProfileView = VXIPUserProfileView::create(frame);
    _userGrowingView = VXIPUserGrowingView::create(frame);
}

VXIPUserInfoView::~VXIPUserInfoView() {
    auto center = platform::NotificationCenter::defaultCenter();
    // Hands back both tokens from initWithFrame, so the centre does not go on holding blocks for a
    // view that is gone.
    for (auto token : _observers) center->removeObserver(token);
}

void VXIPUserInfoView::addSubviews() {
    // On this first run the growing view has no subviews yet, so the re-laying at the end of
    // logoutButtonSubView changes nothing; the rows come from growViewlayout below. The values
    // must be copied before the profile view's layoutSubviews, which builds its labels from them.
    logoutButtonSubView();
    setVauleForSubView();
    _userGrowingView->layoutSubviews();
    _userProfileView->layoutSubviews();
    _userGrowingView->growViewlayout();
    if (VXIsPad()) {
        setScrollEnabled(false);
        return;
    }
    // logoutButtonSubView has just set scrolling as for a turn, that is, for the opposite
    // orientation. This sets it again from the present one: portrait stays fixed at the top,
    // landscape scrolls.
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    if (orientation == platform::InterfaceOrientation::Portrait ||
        orientation == platform::InterfaceOrientation::PortraitUpsideDown) {
        setScrollEnabled(false);
        setScrollsToTop(true);
        setContentOffset({0, 0});
    } else {
        setScrollEnabled(true);
        setContentSize({0, 30});
    }
}

void VXIPUserInfoView::setVauleForSubView() {
    _userProfileView->userName = userName;
    _userProfileView->userPetName = userPetName;
    _userProfileView->userEmail = userEmail;
    _userProfileView->vexoLevel = vexoLevel;
    _userProfileView->isEmailChecked = isEmailChecked;
}

std::shared_ptr<platform::Button> VXIPUserInfoView::newLogoutButton(double width) {
    auto button = VXIPUICommon::newButtonWithNormalImage(VXIPImage::logoutNormal(), VXIPImage::logoutHigh(),
                                                         VXIPText::logout(), platform::Color::darkGrayColor(),
                                                         platform::Font::systemFontOfSize(17), kLogoutTag);
    button->setFrame({10, 30, width, 50});
    // The view holds the button and the button holds this block, so a strong pointer here would
    // keep both alive for good.
    std::weak_ptr<VXIPUserInfoView> weak = std::static_pointer_cast<VXIPUserInfoView>(shared_from_this());
    button->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->logout();
        },
        platform::ControlEventTouchUpInside);
    return button;
}

void VXIPUserInfoView::logoutButtonSubView() {
    // On a change of orientation this still reads the orientation being left.
    const int leaving = VXLayout::interfaceOrientation();
    // 3 and 4 are the landscape values. For a turn the scrolling below is therefore chosen for the
    // other orientation: leaving landscape switches it off for portrait, and leaving portrait
    // switches it on.
    const bool landscape = leaving == 3 || leaving == 4;
    if (!VXIsPad()) {
        if (landscape) {
            setScrollEnabled(false);
            setScrollsToTop(true);
            setContentOffset({0, 0});
        } else {
            setScrollEnabled(true);
            setContentSize({0, 30});
        }
    } else {
        setScrollEnabled(false);
    }
    if (_logOutButton) {
        auto frame = _logOutButton->frame();
        // An existing button means a turn is under way, so the widths are swapped: leaving 3 gives
        // 300, leaving 1 gives 460. Position and height stay as they were.
        frame.size.width = landscape ? kPortraitButtonWidth : kLandscapeButtonWidth;
        _logOutButton->setFrame(frame);
    } else {
        // With no button yet this is the first layout and the orientation is the one on show, so
        // here 3 gives 460 and 1 gives 300.
        _logOutButton = newLogoutButton(landscape ? kLandscapeButtonWidth : kPortraitButtonWidth);
    }
    if (!VXIsPad()) _userGrowingView->growViewlayoutSubViews();
}

// The share in use, such as 512 of 2048 giving 0.25. A total of 0 gives 0 instead of a division by
// zero.
float VXIPUserInfoView::spaceValue(std::uint32_t used, std::uint32_t total) {
    return total == 0 ? 0.0f : static_cast<float>(used) / static_cast<float>(total);
}

// The caption tells the free space while the bar shows the used share. With a total of 2048, 512
// used leaves 1536 and reads "可用1.50G/2G", 1548 used leaves 500 and reads "可用500.00M/2G", and 2048
// used reads "可用 0M/2G".
std::string VXIPUserInfoView::spaceCaption(std::uint32_t used, std::uint32_t total) {
    // The comparison comes before the subtraction because the unsigned difference would wrap to a
    // huge number when used exceeds total.
    const float free = used < total ? static_cast<float>(total - used) : 0.0f;
    const double totalG = static_cast<double>(static_cast<float>(total) / 1024);
    if (free >= 1024)
        return platform::stringWithFormat("可用%0.2fG/%0.0fG", static_cast<double>(free / 1024), totalG);
    if (free > 0) return platform::stringWithFormat("可用%0.2fM/%0.0fG", static_cast<double>(free), totalG);
    return platform::stringWithFormat("可用 0M/%0.0fG", totalG);
}

void VXIPUserInfoView::cloundProgressWithValue(std::uint32_t used, std::uint32_t total) {
    VXLOG(kLog, "value %d totalSize %d", static_cast<int>(used), static_cast<int>(total));
    // Tag 2 is kCloudBar in the growing view. Until growViewlayout has built the rows the lookup
    // finds no bar and the figures are dropped.
    auto bar = std::dynamic_pointer_cast<VXCustomProgressView>(_userGrowingView->viewWithTag(2));
    if (!bar) return;
    bar->setValue(spaceValue(used, total));
    if (bar->label()) bar->label()->setText(spaceCaption(used, total));
    bar->setNeedsDisplay();
}

void VXIPUserInfoView::growUpProgressWithValue(std::uint32_t scores, std::uint32_t next) {
    // Tag 4 is kGrowBar. Scores of 150 with a next of 200 fill the bar to 0.75 and read "150/200";
    // with a next of 0 the bar is empty but the caption still shows both numbers.
    auto bar = std::dynamic_pointer_cast<VXCustomProgressView>(_userGrowingView->viewWithTag(4));
    if (!bar) return;
    bar->setValue(next == 0 ? 0.0f : static_cast<float>(scores) / static_cast<float>(next));
    if (bar->label())
        bar->label()->setText(
            platform::stringWithFormat("%d/%d", static_cast<int>(scores), static_cast<int>(next)));
    bar->setNeedsDisplay();
}

void VXIPUserInfoView::logout() {
    // The delegate is held weakly, so a tap after it has gone does nothing.
    if (auto d = userDelegate.lock()) d->userDidLogout(*this);
}

void VXIPUserInfoView::networkUnConnected() {
    auto window = platform::Application::sharedApplication()->keyWindow();
    RDProgressHUD::sharedRDProgressHUD()->showMsg("网络不可用", window, false);
}

// The row order here must match tableViewCellForRowAtIndexPath: profile, bars, log-out button.
// With three rows in the table the default is not reached.
std::optional<double> VXIPUserInfoView::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
    switch (indexPath.row) {
        case 0:
            return 120.0;
        case 1:
            return 160.0;
        case 2:
            return 180.0;
        default:
            return 120.0;
    }
}

std::shared_ptr<platform::TableViewCell> VXIPUserInfoView::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
    // A new cell is made on each call, but the profile view, the bars and the phone's button are
    // the same objects each time, so what they show outlives the cell.
    auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "cell");
    switch (indexPath.row) {
        case 0:
            _userProfileView->setAutoresizingMask(platform::FlexibleWidth);
            cell->contentView()->addSubview(_userProfileView);
            break;
        case 1: {
            auto frame = _userGrowingView->frame();
            // The row view is placed at the cell's corner, keeping its size; the flexible width
            // then lets it follow the cell when the table changes width.
            frame.origin = {0, 0};
            _userGrowingView->setFrame(frame);
            _userGrowingView->setAutoresizingMask(platform::FlexibleWidth);
            cell->contentView()->addSubview(_userGrowingView);
            break;
        }
        case 2:
            if (VXIsPad()) {
                // A tablet gets a fresh button of fixed width for each cell. _logOutButton, which
                // logoutButtonSubView resizes, is put on show on a phone alone.
                cell->addSubview(newLogoutButton(kPadButtonWidth));
            } else if (_logOutButton) {
                cell->contentView()->addSubview(_logOutButton);
                cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
            }
            break;
        default:
            break;
    }
    return cell;
}

}  // namespace vexo
