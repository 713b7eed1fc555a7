/*
 * Builds the panel's content: a title bar, the account area, and a list where each section has a
 * row and a clipped container holding its own navigation controller. At most one section is open,
 * and the rows' selected flags record which; placeSections turns that choice into frames, during
 * layout or inside an animation. A row tap passes the sign-in check in cellDidSelected before
 * triggerAnimationForCell moves anything. Account notifications refresh the labels and the avatar,
 * and a sign-out folds a section that needs an account. The account area and the account-bound
 * rows share one popover, opened by handleUserPortraitClick.
 */
#include "browser/leftpanel/LMPluginLeftPanelView.h"

#include <cstdlib>

#include "browser/account/KestoServicesManager.h"
#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/HistoryViewController.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/ReadLaterViewController.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/leftpanel/bookmarks/BookMarkViewController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

std::shared_ptr<platform::ImageView> imageView(const std::string& name, const platform::Rect& frame = {}) {
    auto view = platform::ImageView::create(frame);
    view->setImage(platform::Image::imageNamed(name));
    return view;
}

// Leaves room for the portrait, which ends at 13 + 66 = 79, and for the separator that fills the
// last two points, 85 to 87.
constexpr double kProfileHeight = 87;

}  // namespace

std::shared_ptr<LMPluginLeftPanelView> LMPluginLeftPanelView::create(const platform::Rect& frame) {
    return make<LMPluginLeftPanelView>(frame);
}

LMPluginLeftPanelView::~LMPluginLeftPanelView() {
    // The observers were added with this view as their owner, so this one call removes them all.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void LMPluginLeftPanelView::initWithFrame(const platform::Rect& frame) {
    // The parts below are laid out for the panel's width and only the flexible ones stretch. A view made
    // without a width (its controller's) takes the panel's width now, so that the plug-in's later frame
    // only changes the height: growing from no width would double every flexible width and leave the
    // background, whose width is fixed, with none.
    platform::Rect start = frame;
    if (start.size.width <= 0) start.size.width = kPanelWidth;
    View::initWithFrame(start);
    auto background = platform::ImageView::create(bounds());
    if (auto image = platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_panel.png"))
        background->setImage(image->stretchableImage(150, 14));
    background->setAutoresizingMask(platform::FlexibleHeight);
    addSubview(background);

    // The areas are stacked from here down, each placed from the bottom edge of the one before, so
    // they must be created in this order.
    _titleView = platform::View::create({0, 0, 300, 39});
    _titleView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleBottomMargin);
    _titleView->setBackgroundColor(platform::Color::clearColor());
    auto header =
        imageView("LeftPanelResources.bundle/Images/bg_left_panel_header.png", _titleView->bounds());
    header->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _titleView->addSubview(header);
    auto title = platform::Label::create({0, 0, 300, 33});
    title->setAutoresizingMask(platform::FlexibleWidth);
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setTextColor(platform::Color::blackColor());
    title->setBackgroundColor(platform::Color::clearColor());
    title->setText(localized("KLCommonMsg_User_Center"));
    _titleView->addSubview(title);
    addSubview(_titleView);

    // Overlaps the title view's last 6 points: the title ends at 39, so this view runs from 33 to
    // 120.
    _profileView = platform::View::create({0, _titleView->frame().maxY() - 6, 300, kProfileHeight});
    _profileView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleBottomMargin);
    _profileView->setBackgroundColor(platform::Color::clearColor());
    _userPortrait = platform::Button::create({16, 13, 66, 66});
    _userPortrait->layer().setCornerRadius(5);
    _userPortrait->setClipsToBounds(true);
    // Needs _userPortrait to exist already, because it sets the images on that button.
    showDefaultAvatar();
    _profileView->addSubview(_userPortrait);
    _userAccountLabel = platform::Label::create({98, 20, 189, 24});
    _profileView->addSubview(_userAccountLabel);
    _refreshTimeLabel = platform::Label::create({98, 50, 189, 24});
    _refreshTimeLabel->setFont(platform::Font::systemFontOfSize(14));
    _profileView->addSubview(_refreshTimeLabel);
    // The button covers the same spot as the two labels and is added after them, so it lies on
    // top. Signed-in states hide it to uncover the name and the sync time.
    _loginButton = LMButton::buttonWithSchema(5);
    _loginButton->setFrame({98, 13 + 10, 180, 50});
    _loginButton->setTitle(localized("LMPopoverGridView_loginOrRegister"), platform::ControlStateNormal);
    _profileView->addSubview(_loginButton);
    _profileView->addSubview(imageView("LeftPanelResources.bundle/Images/bg_left_panel_separator.png",
                                       {0, kProfileHeight - 2, 300, 2}));
    addSubview(_profileView);

    // The height stays zero until layoutSubviews gives the list whatever the panel has left below
    // the account area.
    _listView = platform::View::create({0, _profileView->frame().maxY(), 300, 0});
    _listView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleBottomMargin);
    _listView->setBackgroundColor(platform::Color::clearColor());
    addSubview(_listView);

    struct SectionInfo {
        const char* key;
        const char* icon;
    };
    // The position in this table becomes the tab item's and the row's tag. The order must match
    // the roots below and the section constants that cellDidSelected and bookmarkLoginState
    // compare with.
    const SectionInfo sections[kSectionCount] = {
        {"KLBookmark_History", "LeftPanelResources.bundle/Images/button_history.png"},
        {"KLBookmark_Local", "LeftPanelResources.bundle/Images/button_favorite_local.png"},
        {"KLBookmark_Server", "LeftPanelResources.bundle/Images/button_favorite_web.png"},
        {"KLReadLater_List", "LeftPanelResources.bundle/Images/button_read_it_later.png"},
    };
    std::shared_ptr<platform::ViewController> roots[kSectionCount] = {
        HistoryViewController::initWithStyle(0, 0),
        LocalBookmarkViewController::initWithBookMark(BookmarkManager::localBookmarks()),
        NetBookmarkViewController::initWithBookMark(BookmarkManager::serverBookmarks()),
        ReadLaterViewController::initWithStyle(
            0, KestoServicesManager::getInstance()->readLaterDataManager().collectionType()),
    };
    // All containers are added before the rows, which the second loop puts in front of them. That
    // loop also takes its titles and icons from the tab items made here.
    for (long i = 0; i < kSectionCount; ++i) {
        auto navigation = platform::NavigationController::create(roots[i]);
        auto item = platform::TabBarItem::create(localized(sections[i].key),
                                                 platform::Image::imageNamed(sections[i].icon), i);
        navigation->setTabBarItem(item);
        auto container = platform::View::create({0, 0, 300, 0});
        // Clipping is what hides a folded section: its container has no height, while the
        // navigation view inside keeps the full open height.
        container->setClipsToBounds(true);
        container->setBackgroundColor(platform::Color::clearColor());
        container->setAutoresizingMask(platform::FlexibleWidth);
        navigation->view()->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        container->addSubview(navigation->view());
        _listView->addSubview(container);
        _containers.push_back(container);
        _viewControllers.push_back(navigation);
    }
    for (long i = 0; i < kSectionCount; ++i) {
        auto cell = LMPluginLeftPanelCell::create();
        cell->setAutoresizingMask(platform::FlexibleWidth);
        auto item = _viewControllers[i]->tabBarItem();
        cell->textLabel()->setText(item->title());
        cell->imageView()->setImage(item->image());
        cell->setTag(i);
        // The cell keeps its delegate weakly, so the view can own its rows without a cycle.
        cell->setDelegate(std::static_pointer_cast<LMPluginLeftPanelView>(sharedView()));
        cell->setFrame({0, kRowHeight * i, 300, kRowHeight});
        _listView->addSubview(cell);
        _cells.push_back(cell);
    }
    // Comes last because it fills the labels and buttons created above.
    fillAccountArea();
}

void LMPluginLeftPanelView::fillAccountArea() {
    // The texts are cleared before syncTimeChanged runs below; doing it afterwards would wipe the
    // sync time just written.
    for (const auto& label : {_userAccountLabel, _refreshTimeLabel}) {
        label->setTextColor(platform::Color::blackColor());
        label->setShadowOffset({0, 1});
        label->setText("");
        label->setBackgroundColor(platform::Color::clearColor());
    }
    auto* self = this;
    // The portrait, the log-in button and a tap on the area around them all lead to the same
    // popover.
    auto click = [self](platform::Control&, platform::Event*) { self->handleUserPortraitClick(); };
    _userPortrait->addTarget(this, click, platform::ControlEventTouchUpInside);
    _loginButton->addTarget(this, click, platform::ControlEventTouchUpInside);
    _profileView->addGestureRecognizer(platform::TapGestureRecognizer::create(
        [self](platform::GestureRecognizer&) { self->handleUserPortraitClick(); }));
    // The log-in button and the sync time as a new sync time shows them; a signed-in account adds its name
    // and avatar.
    syncTimeChanged();
    auto client = KestoServicesManager::getInstance();
    // A signed-in client may still have no account object; the name then stays empty, but the
    // avatar is loaded all the same.
    if (client->isLogin()) {
        if (auto account = client->currentAccount()) _userAccountLabel->setText(account->userName);
        showAvatar(true);
    }
    observeAccount();
}

void LMPluginLeftPanelView::observeAccount() {
    auto center = platform::NotificationCenter::defaultCenter();
    // The handlers hold the view weakly, so a subscription doesn't keep it alive. Passing this as
    // the owner is what lets the destructor remove them.
    std::weak_ptr<LMPluginLeftPanelView> weak = std::static_pointer_cast<LMPluginLeftPanelView>(sharedView());
    center->addObserver(
        KSAccountCenterLoginStateChangedNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto me = weak.lock())
                me->loginStateChanged(n.userInfo[kKSAccountCenterLoginState].boolValue());
        },
        this);
    center->addObserver(
        KSAccountCenterUserPhotoChangedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->userPhotoChanged();
        },
        this);
    center->addObserver(
        KSBookmarkSyncTimeChangedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->syncTimeChanged();
        },
        this);
}

std::string LMPluginLeftPanelView::syncTimeText(const std::optional<platform::Date>& date) {
    // Without a date the result is empty, not a lone prefix, so the label shows nothing.
    if (!date) return {};
    return localized("KLCommonMsg_Sync_Time_UserCenter") +
           DateHelper::stringFromDate(*date, "yy-MM-dd HH:mm");
}

// The picture counts as missing both when no avatar data is stored and when the data does not
// decode. Only a call with true then falls back to the default images.
void LMPluginLeftPanelView::showAvatar(bool defaultsWhenMissing) {
    std::shared_ptr<platform::Image> picture;
    if (auto data = KestoServicesManager::getInstance()->getAvatarPic())
        picture = platform::Image::imageWithData(*data);
    if (!picture && defaultsWhenMissing) {
        showDefaultAvatar();
        return;
    }
    // The default images differ between the two states, so both must be replaced; otherwise a
    // pressed portrait would still show the default pressed image.
    _userPortrait->setImage(picture, platform::ControlStateNormal);
    _userPortrait->setImage(picture, platform::ControlStateHighlighted);
}

void LMPluginLeftPanelView::showDefaultAvatar() {
    _userPortrait->setImage(platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_login.png"),
                            platform::ControlStateNormal);
    _userPortrait->setImage(
        platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_login_pressed.png"),
        platform::ControlStateHighlighted);
}

// Uses the state carried by the notification instead of asking the client. Signing in leaves the
// avatar alone, as that arrives through userPhotoChanged; signing out puts the default back.
void LMPluginLeftPanelView::loginStateChanged(bool signedIn) {
    auto client = KestoServicesManager::getInstance();
    if (signedIn) {
        auto account = client->currentAccount();
        _userAccountLabel->setText(account ? account->userName : std::string());
        // Without a sync time yet, the time of the sign-in.
        const auto synced = client->getSyncDateForCurrentAccount();
        _refreshTimeLabel->setText(syncTimeText(synced.value_or(platform::WallClock::now())));
        _loginButton->setHidden(true);
    } else {
        _loginButton->setHidden(false);
        _userAccountLabel->setText("");
        _refreshTimeLabel->setText("");
        showDefaultAvatar();
    }
    // The menu's account cell is refreshed on both changes. The fold that follows acts only on a
    // sign-out.
    LMPluginLeftPanel::sharedInstance()->addLoginToSettings();
    bookmarkLoginState(signedIn);
}

void LMPluginLeftPanelView::userPhotoChanged() { showAvatar(false); }

// Chooses by the client's current state, and also serves as the first fill of the account area. A
// signed-in account that has not synced yet gets an empty time here, whereas loginStateChanged
// falls back to the current time.
void LMPluginLeftPanelView::syncTimeChanged() {
    auto client = KestoServicesManager::getInstance();
    if (client->isLogin()) {
        _loginButton->setHidden(true);
        _refreshTimeLabel->setText(syncTimeText(client->getSyncDateForCurrentAccount()));
    } else {
        _loginButton->setHidden(false);
        _refreshTimeLabel->setText("");
    }
}

void LMPluginLeftPanelView::onShow() {
    // Goes through each section's whole navigation stack, open or folded, so screens pushed on top
    // are told too. Controllers without the plug-in interface are skipped.
    for (const auto& navigation : _viewControllers)
        for (const auto& controller : navigation->viewControllers())
            if (auto plugin = std::dynamic_pointer_cast<LMViewPluginProtocol>(controller)) plugin->onShow();
}

long LMPluginLeftPanelView::openSection() const {
    for (const auto& cell : _cells)
        if (cell->isSelected()) return cell->tag();
    // No row is selected, so everything is folded; placeSections matches no index with -1 and
    // gives each container zero height.
    return -1;
}

// Stacks row, container, row, container from the top and gives the open section all the space the
// rows leave. For example, with four rows 44 high in a list of 600, the open part is 600 - 176 =
// 424. Opening index 1 then puts the rows at 0, 44, 512 and 556.
void LMPluginLeftPanelView::placeSections(long open) {
    double openHeight = _listView->bounds().size.height - kRowHeight * static_cast<double>(kSectionCount);
    // A list shorter than its rows, as before the first real layout, would otherwise give a
    // negative height.
    if (openHeight < 0) openHeight = 0;
    double y = 0;
    for (long i = 0; i < kSectionCount; ++i) {
        _cells[i]->setFrame({0, y, _listView->bounds().size.width, kRowHeight});
        y += kRowHeight;
        double h = i == open ? openHeight : 0;
        _containers[i]->setFrame({0, y, _listView->bounds().size.width, h});
        // Folded sections get the open height too, so an animation uncovers or covers finished
        // content instead of squeezing it.
        _viewControllers[i]->view()->setFrame({0, 0, _listView->bounds().size.width, openHeight});
        y += h;
    }
}

void LMPluginLeftPanelView::layoutSubviews() {
    View::layoutSubviews();
    auto f = _listView->frame();
    // The account area ends at 120, so a panel 700 high leaves 580 for the list.
    f.size.height = bounds().size.height - _profileView->frame().maxY();
    _listView->setFrame(f);
    // Reading the open section back from the rows keeps it open when the panel's size changes.
    placeSections(openSection());
}

void LMPluginLeftPanelView::cellDidSelected(LMPluginLeftPanelCell& cell) {
    // The cloud bookmarks and the read-later list belong to an account. Signed out, a tap on them
    // shows the sign-in popover and leaves the rows as they were.
    bool needsAccount = cell.tag() == kCloudBookmarks || cell.tag() == kReadLater;
    if (needsAccount && !KestoServicesManager::getInstance()->isLogin()) {
        handleUserPortraitClick();
        return;
    }
    triggerAnimationForCell(cell);
}

// Toggles a row: an open one folds, a folded one opens and closes whichever was open before.
void LMPluginLeftPanelView::triggerAnimationForCell(LMPluginLeftPanelCell& cell) {
    bool wasOpen = cell.isSelected();
    long open = wasOpen ? -1 : cell.tag();
    auto* self = this;
    // The target is passed in explicitly because the selected flags still describe the old state
    // here; openSection would return the section being left.
    platform::ViewAnimation::animateWithDuration(kAnimationDuration,
                                                 [self, open] { self->placeSections(open); });
    // The flags must end up matching the frames just set, since the next layout pass rebuilds the
    // frames from them. When the tapped row was open no other is selected, so there is nothing to
    // clear.
    if (!wasOpen)
        for (const auto& other : _cells)
            if (other.get() != &cell) other->setSelected(false, false);
    cell.setSelected(!wasOpen, false);
}

void LMPluginLeftPanelView::bookmarkLoginState(bool signedIn) {
    // Signing in opens nothing by itself; the user taps the row again.
    if (signedIn) return;
    for (const auto& cell : _cells) {
        if ((cell->tag() == kCloudBookmarks || cell->tag() == kReadLater) && cell->isSelected()) {
            // The row is selected, so the toggle folds it. At most one row is open, so the search
            // can stop here.
            triggerAnimationForCell(*cell);
            return;
        }
    }
}

void LMPluginLeftPanelView::handleUserPortraitClick() {
    ModuleOperationStatistics::getInstance()->operationStatistics(2, 0, 0);
    // Releasing the previous popover takes it off the screen.
    _signInPopoverController.reset();
    double anchorY;
    auto self = std::static_pointer_cast<LMPluginLeftPanelView>(sharedView());
    if (KestoServicesManager::getInstance()->isLogin()) {
        // Makes the button agree with the client's state even if it was still showing.
        _loginButton->setHidden(true);
        auto screen = SignedViewController::create();
        _signInPopoverController = PVPopoverController::create(screen);
        screen->setPopover(_signInPopoverController);
        _signInPopoverController->setContainerViewProperties(
            std::make_shared<PVPopoverContainerViewProperties>(
                SignedViewController::popoverPropertiesForUserCenter()));
        _signInPopoverController->setPopoverContentSize(screen->contentSize());
        anchorY = 124;
    } else {
        auto screen = SignInViewController::create();
        _signInPopoverController = PVPopoverController::create(screen);
        _signInPopoverController->setContainerViewProperties(
            std::make_shared<PVPopoverContainerViewProperties>(
                SignInViewController::popoverPropertiesForUserCenter()));
        _signInPopoverController->setPopoverContentSize({340, 435});
        screen->setPopoverController(_signInPopoverController);
        // popoverControllerShouldDismissPopover asks modal content for this flag, so the sign-in
        // popover starts out dismissible.
        screen->setModalInPopover(false);
        anchorY = 14;
    }
    _signInPopoverController->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(self));
    // The anchor is 110 high, so its middle lies at 124 + 55 = 179 for a signed-in user and at 14
    // + 55 = 69 for the sign-in screen. The left arrow points back at the panel.
    _signInPopoverController->presentPopoverFromRect({0, anchorY, 300, 110}, self,
                                                     platform::PopoverArrowDirectionLeft, true);
}

bool LMPluginLeftPanelView::popoverControllerShouldDismissPopover(PVPopoverController& controller) {
    auto modal = std::dynamic_pointer_cast<PopoverModalContent>(controller.contentViewController());
    // Content that does not implement the modal interface can be dismissed at any time; modal
    // content can hold the popover open.
    return !modal || !modal->isModalInPopover();
}

void LMPluginLeftPanelView::customNavigationBarForViewController(platform::ViewController& controller) {
    auto navigation = controller.navigationController();
    // A controller outside a navigation stack has no bar to dress.
    if (!navigation) return;
    auto bar = navigation->navigationBar();
    bar->setFrame({0, 0, 300, 44});
    auto image = platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_navi_bar.png");
    if (image) image = image->stretchableImage(9, 12);
    // The major version number decides ("10.0" is above 4).
    int major = std::atoi(platform::Device::currentDevice()->systemVersion().c_str());
    // Version text that does not start with a number parses as 0 and takes the layer path.
    if (major > 4)
        bar->setBackgroundImage(image, platform::BarMetrics::Default);
    else
        bar->layer().setContents(image);
}

void LMPluginLeftPanelView::setBgView(platform::TableView& table) {
    auto background = platform::ImageView::create();
    if (auto image = platform::Image::imageNamed("LeftPanelResources.bundle/Images/bg_left_tableview_bg.png"))
        background->setImage(image->stretchableImage(9, 12));
    // The background view is replaced even when the image is missing; the table then gets an empty
    // image view.
    table.setBackgroundView(background);
}

}  // namespace browser
