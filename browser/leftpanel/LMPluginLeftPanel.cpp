/*
 * Ties the left panel to the browser: it adds the menu and toolbar entries, signs the user in with
 * stored credentials and slides the panel in and out beside the main view. onLoad sets up the
 * entries and observers and then starts the log-in, whose outcome comes back through
 * actionFinishedForAction and leads on to the bookmark download. Actions that need an account open
 * the panel for a log-in when there is none. All of this shares one instance, which holds the
 * panel's controller, its shadow, the cover over the page and the add-bookmark popover. The
 * controller is created at the first opening and reused afterwards.
 */
#include "browser/leftpanel/LMPluginLeftPanel.h"

#include "browser/addressbar/LMToolBar.h"
#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/LMPluginLeftPanelViewController.h"
#include "browser/leftpanel/ReadLaterViewController.h"
#include "browser/leftpanel/bookmarks/BookMarkAddUrlViewControllerForPopover.h"
#include "browser/popover/PVPopoverContainerViewProperties.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/uikit/LMUIKIT.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

void count(int module, int control, int action) {
    ModuleOperationStatistics::getInstance()->operationStatistics(module, control, action);
}

// Without a key window the message is dropped.
void showKeyWindowMessage(const std::string& key, double delay) {
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        UIWindowMessage::showMessage(*window, localized(key), delay);
}

// Resting place of the closed panel, left of the screen's edge; openLeftPanel starts from it and
// closeLeftPanel returns to it.
constexpr double kPanelHiddenX = -309;
constexpr double kShadowWidth = 9;
constexpr double kLoginDelay = 0.3;

}  // namespace

std::shared_ptr<LMPluginLeftPanel> LMPluginLeftPanel::sharedInstance() {
    return platform::Singletons::get<LMPluginLeftPanel>();
}

LMPluginLeftPanel::~LMPluginLeftPanel() {
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// Must run before onLoad to take effect on the stored log-in, since autoLogin passes the path to
// the service client. The bookmark manager gets it at once.
void LMPluginLeftPanel::setCachePath(const std::string& path) {
    sharedInstance()->_cachePath = path;
    BookmarkManager::setLeftPanelCachePath(path);
}

// Answers nullptr until openLeftPanel has created the controller for the first time.
std::shared_ptr<platform::View> LMPluginLeftPanel::view(const platform::URL&, const std::string&) {
    auto me = sharedInstance();
    return me->_vc ? me->_vc->view() : nullptr;
}

void LMPluginLeftPanel::onUnload() {
    auto me = sharedInstance();
    if (!me->_observing) return;
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(me.get());
    me->_observing = false;
}

// The _observing flag makes a repeated call do nothing, so entries and observers are not doubled
// while loaded; onUnload clears it. The handlers hold the instance weakly, as the bridge and the
// notification centre keep them.
void LMPluginLeftPanel::onLoad() {
    auto self = sharedInstance();
    if (self->_observing) return;
    self->_observing = true;
    std::weak_ptr<LMPluginLeftPanel> weak = self;
    auto bridge = LMPluginBridge::sharedInstance();

    // Pairs each menu entry with the member function it runs, so that one loop can build all
    // three.
    struct Entry {
        long tag;
        const char* key;
        const char* image;
        void (LMPluginLeftPanel::*action)(const std::shared_ptr<platform::View>&);
    };
    const Entry entries[] = {
        {kAddToLocalBookmarkTag, "KLConfigMsg_AddTo_BookMark", "toolbar_bookmark_local.png",
         &LMPluginLeftPanel::onAddToLocalBookmark},
        {kAddToCloudBookmarkTag, "KLConfigMsg_AddTo_NetBookMark", "toolbar_bookmark_online.png",
         &LMPluginLeftPanel::onAddToCloudBookmark},
        {kAddToReadLaterTag, "KLConfigMsg_AddTo_ReadLater", "toolbar_readitlater.png",
         &LMPluginLeftPanel::onReadItLater},
    };
    for (const auto& e : entries) {
        auto item = std::make_shared<LMFavMenuItem>();
        item->tag = e.tag;
        item->title = localized(e.key);
        item->image = platform::Image::imageNamed(e.image);
        // Copied out because the table is local to this function, while the handler runs long
        // after it has returned.
        auto action = e.action;
        item->action = [weak, action](LMToolBar& sender) {
            if (auto me = weak.lock()) ((*me).*action)(sender.sharedView());
        };
        bridge->insertFavMenuItem(item);
    }
    bridge->insertToolbarItem(
        kToolbarBookmarkTag,
        platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_nav_bookmark.png"),
        platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_nav_bookmark_pressed.png"),
        nullptr, [weak] {
            if (auto me = weak.lock()) me->onBookMark();
        });

    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        platform::ApplicationDidChangeStatusBarOrientationNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->handlePopoverAfterRotation();
        },
        self.get());
    center->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->handleDidBecomeActive();
        },
        self.get());
    center->addObserver(
        KSBrowserReadLaterActionResultNotification, nullptr,
        [weak](const platform::Notification& n) {
            if (auto me = weak.lock()) me->actionResult(n);
        },
        self.get());
    // Comes last, when the entries and observers are in place.
    self->autoLogin();
}

void LMPluginLeftPanel::autoLogin() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto name = defaults->objectForKey(kAutoLoginUserNameKey);
    auto digest = defaults->objectForKey(kAutoLoginPasswordKey);
    // Both values must be non-empty strings. A missing one means no log-in attempt, just the
    // account cell in its signed-out look.
    bool stored =
        name.isString() && !name.string()->empty() && digest.isString() && !digest.string()->empty();
    if (!stored) {
        addLoginToSettings();
        return;
    }
    auto client = KestoServicesManager::getInstance();
    // Subscribing precedes the log-in call, so that its result finds this object;
    // actionFinishedForAction ends the subscription.
    client->subscribe(shared_from_this());
    client->setCachePath(_cachePath);
    client->loginWithUserName(*name.string(), *digest.string(), "");
}

// Which request has finished is read from the client, not from the unnamed first argument. A
// successful log-in starts the bookmark download, whose result is handled by the second branch.
void LMPluginLeftPanel::actionFinishedForAction(int, const ResultData& result) {
    auto client = KestoServicesManager::getInstance();
    client->deSubscribe(this);
    if (client->checkActionType(KestoServicesManager::kActionLogin)) {
        if (result.resultNo == 0) {
            count(4, 1, 10);
            client->getReadLaterTimeStamp();
            BookmarkManager::downloadNetBookmarkForController(shared_from_this());
        } else {
            auto defaults = platform::UserDefaults::standardUserDefaults();
            // Overwriting the stored password value keeps autoLogin from trying it again at the
            // next start; the user name stays.
            defaults->setObject(platform::Value(), kAutoLoginPasswordKey);
            defaults->synchronize();
            showKeyWindowMessage("KLConfigMsg_Log_Fail", 0.6);
        }
        // Runs after success and failure alike, because the cell's look follows the client's
        // present log-in state.
        addLoginToSettings();
    } else if (client->checkActionType(KestoServicesManager::kActionDownloadBookmark)) {
        // Result 0 goes on to the merge, a plain 2 stays silent and a 5 shows the message. A
        // transport failure numbered 1 shows it too, since its flag is tested before the number.
        if (result.resultNo == 0) BookmarkManager::syncServerBookmarks();
        // The service's 1 and 2 mean in sync; the client's own connection failure or time-out does not.
        else if (result.isTransportFailure || (result.resultNo != 1 && result.resultNo != 2))
            showKeyWindowMessage("KLBookmark_Sync_Failed", 0.6);
    }
}

// While signed in, each return to the foreground downloads the server's bookmarks again.
void LMPluginLeftPanel::handleDidBecomeActive() {
    if (KestoServicesManager::getInstance()->isLogin())
        BookmarkManager::downloadNetBookmarkForController(shared_from_this());
}

// Can be called repeatedly: the two images swap roles with the log-in state, while the tap
// handling is added once.
void LMPluginLeftPanel::addLoginToSettings() {
    bool signedIn = KestoServicesManager::getInstance()->isLogin();
    std::string normal = signedIn ? "login_pressed.png" : "login.png";
    std::string pressed = signedIn ? "login.png" : "login_pressed.png";
    auto cell = LMPluginBridge::sharedInstance()->updatedFixedGridCell(
        kAccountGridCellTag, normal, pressed, localized("LMPopoverGridView_AccountCenter"));
    // Recognizers already on the cell mean an earlier call set them up; adding more would run
    // onClickLoginView several times per tap.
    if (!cell || !cell->gestureRecognizers().empty()) return;
    std::weak_ptr<LMPluginLeftPanel> weak = shared_from_this();
    auto tap = [weak](platform::GestureRecognizer&) {
        if (auto me = weak.lock()) me->onClickLoginView();
    };
    cell->addGestureRecognizer(platform::TapGestureRecognizer::create(tap));
    // The subviews get recognizers of their own, one new object per view, all leading to the same
    // handler.
    for (const auto& sub : cell->subviews())
        sub->addGestureRecognizer(platform::TapGestureRecognizer::create(tap));
}

// The portrait click is delayed by 0.3 seconds, counted from the start of the opening. The
// controller is tested again then, since openLeftPanel returns without creating one when there is
// no main view.
void LMPluginLeftPanel::openPanelForLogin() {
    openLeftPanel();
    std::weak_ptr<LMPluginLeftPanel> weak = shared_from_this();
    platform::RunLoop::main().postAfter(kLoginDelay, [weak] {
        auto me = weak.lock();
        if (me && me->_vc) me->_vc->pluginView()->handleUserPortraitClick();
    });
}

void LMPluginLeftPanel::onClickLoginView() {
    // The popover that holds the account cell is closed before the panel slides in.
    LMPluginBridge::sharedInstance()->dismissPopoverAnimated(true);
    openPanelForLogin();
}

void LMPluginLeftPanel::onAddToLocalBookmark(const std::shared_ptr<platform::View>& sender) {
    count(2, 6, 0);
    showBookmarkAddController(0, sender);
}

// The tap is counted before the log-in test, so attempts without an account are in the statistics
// as well. After the log-in the bookmark is not added by itself; the user has to choose the entry
// again.
void LMPluginLeftPanel::onAddToCloudBookmark(const std::shared_ptr<platform::View>& sender) {
    count(2, 10, 0);
    if (KestoServicesManager::getInstance()->isLogin())
        showBookmarkAddController(1, sender);
    else
        openPanelForLogin();
}

void LMPluginLeftPanel::onReadItLater(const std::shared_ptr<platform::View>&) {
    count(2, 12, 0);
    auto client = KestoServicesManager::getInstance();
    // The read-later service needs an account; without one the panel asks for a log-in.
    if (!client->isLogin()) {
        openPanelForLogin();
        return;
    }
    auto bridge = LMPluginBridge::sharedInstance();
    auto web = bridge->visibleWeb();
    // The service call needs both a title and an address. Leaving here, before the busy sign goes
    // up, matters because actionResult takes it down and would not be called.
    if (!web || web->title.empty() || web->href.empty()) return;
    if (auto main = bridge->mainView()) BusyBee::showBusyBeeWithBGViewAtCenter(*main, 20);
    client->addReadLaterItemWithUrl(web->href, web->title);
}

// Ends what onReadItLater began. The busy sign goes first, whatever the outcome.
void LMPluginLeftPanel::actionResult(const platform::Notification& notification) {
    if (auto main = LMPluginBridge::sharedInstance()->mainView()) BusyBee::removeBusyBeeWithBGView(*main);
    const auto& info = notification.userInfo;
    bool success = info[KEY_USERINFO_RESULT].boolValue();
    if (info.isDictionary() && success) {
        // Other read-later actions report through the same notification; their success passes
        // without a toast.
        if (info[KEY_USERINFO_ACTIONTYPE].intValue() == KestoServicesManager::kActionReadLaterAdd)
            if (auto window = platform::Application::sharedApplication()->keyWindow())
                UIWindowMessage::showToastMessage(*window, localized("KLReadLaterResult_Add_OK"));
        return;
    }
    // Reached on failure, and also when the notification carries no dictionary.
    toastReadLaterMessageLater(info[KEY_USERINFO_ERRMSG].stringValue());
}

void LMPluginLeftPanel::onBookMark() {
    count(2, 3, 0);
    openLeftPanel();
}

std::shared_ptr<PVPopoverContainerViewProperties> LMPluginLeftPanel::popoverProperties() {
    auto p = std::make_shared<PVPopoverContainerViewProperties>();
    // Falls back to the bare file name when no resource path is found.
    p->bgImageName = LMUIKIT::resourcePathOf("alertview_bg.png", 1).value_or("alertview_bg.png");
    p->leftBgMargin = 13;
    p->rightBgMargin = 13;
    p->topBgMargin = 16;
    p->bottomBgMargin = 13;
    p->leftBgCapSize = 67;
    p->topBgCapSize = 67;
    p->leftContentMargin = 5;
    p->rightContentMargin = 5;
    p->topContentMargin = -1;
    p->bottomContentMargin = -3;
    // One picture serves all four arrow directions.
    p->upArrowImageName = p->downArrowImageName = p->leftArrowImageName = p->rightArrowImageName =
        "Popover_resource.bundle/popover_bg_arrow.png";
    p->allowCustomization = true;
    return p;
}

// Type 1 saves under the server's bookmarks, any other under the local ones. With no visible page
// the form opens with an empty title and address.
void LMPluginLeftPanel::showBookmarkAddController(int type, const std::shared_ptr<platform::View>& sender) {
    auto web = LMPluginBridge::sharedInstance()->visibleWeb();
    std::string title = web ? web->title : std::string();
    std::string url = web ? web->addressBarUrlStr : std::string();
    auto screen = BookMarkAddUrlViewControllerForPopover::initWithTitle(title, url, true, type);
    screen->setParentBookMark(type == 1 ? BookmarkManager::serverBookmarks()
                                        : BookmarkManager::localBookmarks());
    auto navigation = platform::NavigationController::create(screen);
    // The field keeps the popover alive while it is shown; popoverControllerDidDismissPopover and
    // handlePopoverAfterRotation release it.
    _leftPanelPopOver = PVPopoverController::create(navigation);
    screen->setPopover(_leftPanelPopOver);
    _leftPanelPopOver->setContainerViewProperties(popoverProperties());
    _leftPanelPopOver->setPopoverContentSize({320, 220});
    _leftPanelPopOver->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(shared_from_this()));
    if (sender)
        _leftPanelPopOver->presentPopoverFromRect({158, 0, 40, 40}, sender, platform::PopoverArrowDirectionUp,
                                                  true);
}

void LMPluginLeftPanel::popoverControllerDidDismissPopover(PVPopoverController& controller) {
    // The comparison matters when a newer popover has taken the field: the late dismissal of the
    // old one must not release the new one.
    if (_leftPanelPopOver.get() == &controller) _leftPanelPopOver.reset();
}

// The popover is closed after a rotation, not moved to the sender's new place.
void LMPluginLeftPanel::handlePopoverAfterRotation() {
    if (!_leftPanelPopOver) return;
    _leftPanelPopOver->dismissPopoverAnimated(true);
    _leftPanelPopOver.reset();
}

std::string LMPluginLeftPanel::openUrl(const platform::URL& url) {
    auto bridge = LMPluginBridge::sharedInstance();
    auto web = bridge->visibleWeb();
    // Tells the bridge whether the visible page is blank; with no visible page it is false. The
    // returned identifier lets a caller, such as the history list, give the tab a title.
    bool blank = web && bridge->isBlank(web->ID);
    return bridge->openUrlInCurrentTab(url, blank);
}

std::string LMPluginLeftPanel::AddBookmarkTitle(const std::string& title, const std::string& urlStr,
                                                const std::string& type) {
    // An empty title or address adds nothing, so it is not reported as added.
    if (title.empty() || urlStr.empty()) return ResultErr_Bookmark_Invalid;
    // Any type but "net" means the local bookmarks. The duplicate test goes by title under the
    // chosen root: a second "News" is refused there even with another address, while one under the
    // other root does not count.
    auto root = type == "net" ? BookmarkManager::serverBookmarks() : BookmarkManager::localBookmarks();
    if (BookmarkManager::findBookmarkWithTitle(title, root, BookmarkManager::ClassType::AbstractBookmark))
        return ResultErr_Bookmark_Existed;
    BookmarkManager::createBookmarkForTitle(title, urlStr, root);
    return ResultOK;
}

void LMPluginLeftPanel::upgradeLocalBookmarkFromOldApp() {
    ++_bookmarkUpgrades;
    BookmarkManager::upgradeDataFromOldAppVersion();
}

// Needs a main view that has a superview, and otherwise does nothing. Panel and shadow go into the
// superview, the cover into the main view, so the cover dims the page and not the panel.
void LMPluginLeftPanel::openLeftPanel() {
    auto bridge = LMPluginBridge::sharedInstance();
    auto main = bridge->mainView();
    if (!main) return;
    auto super = main->superview();
    if (!super) return;
    // The shadow is made together with the controller, so later code takes a set _vc to mean that
    // the shadow exists too.
    if (!_vc) {
        _vc = LMPluginLeftPanelViewController::create();
        auto image = platform::Image::imageNamed("LeftPanelResources.bundle/Images/left_shadow.png");
        _leftPanelShadow = platform::ImageView::create();
        if (image) _leftPanelShadow->setImage(image->stretchableImage(0, 11));
        _leftPanelShadow->setAutoresizingMask(platform::FlexibleHeight | platform::FlexibleRightMargin);
    }
    auto panel = _vc->view();
    double height = super->bounds().size.height;
    panel->setAutoresizingMask(platform::FlexibleHeight | platform::FlexibleRightMargin);
    // Both views are put back at their hidden places before the animation, so an opening starts
    // from the edge wherever the last slide left them.
    panel->setFrame({kPanelHiddenX, 0, kPanelWidth, height});
    super->addSubview(panel);
    _leftPanelShadow->setFrame({-kShadowWidth, 0, kShadowWidth, height});
    super->addSubview(_leftPanelShadow);

    // A second opening without a closing in between would otherwise stack two covers and dim the
    // page twice.
    if (_coverButton) _coverButton->removeFromSuperview();
    _coverButton = platform::Button::create(main->bounds());
    _coverButton->setBackgroundColor(platform::Color::colorWithWhite(0.5, 0.5));
    _coverButton->setAutoresizingMask(platform::FlexibleHeight | platform::FlexibleLeftMargin);
    main->addSubview(_coverButton);

    std::weak_ptr<LMPluginLeftPanel> weak = shared_from_this();
    // The slide uses its own copies of the pointers, so it does not depend on the fields, which
    // may change before it ends.
    auto cover = _coverButton;
    auto shadow = _leftPanelShadow;
    platform::ViewAnimation::animateWithDuration(
        kSlideDuration,
        [panel, shadow] {
            auto f = panel->frame();
            f.origin.x = 0;
            panel->setFrame(f);
            auto s = shadow->frame();
            s.origin.x = kPanelWidth;
            shadow->setFrame(s);
        },
        [weak, cover](bool) {
            auto me = weak.lock();
            if (!me) return;
            // The cover reacts to touches once the slide has ended. If the panel was closed or
            // opened again meanwhile, the field holds another cover or none, and this one gets no
            // handler.
            if (me->_coverButton == cover) {
                cover->addTarget(
                    me.get(),
                    [weak](platform::Control&, platform::Event*) {
                        if (auto m = weak.lock()) m->closeLeftPanel();
                    },
                    platform::ControlEventTouchDown);
            }
            // The panel's content is told to show itself after the slide, not during it.
            if (me->_vc) me->_vc->pluginView()->onShow();
        });
}

// The cover goes at once, so the page can be used while the panel is still sliding out.
void LMPluginLeftPanel::closeLeftPanel() {
    if (_coverButton) {
        _coverButton->removeFromSuperview();
        _coverButton.reset();
    }
    // Posted even when the panel was never opened, so observers must not take it as proof that it
    // was visible.
    platform::NotificationCenter::defaultCenter()->postNotificationName(LeftPanelWillCloseNotification);
    if (!_vc) return;
    auto panel = _vc->view();
    auto shadow = _leftPanelShadow;
    // Panel and shadow stay in the superview, just out of sight; the next openLeftPanel places
    // them anew.
    platform::ViewAnimation::animateWithDuration(kSlideDuration, [panel, shadow] {
        auto f = panel->frame();
        f.origin.x = kPanelHiddenX;
        panel->setFrame(f);
        auto s = shadow->frame();
        s.origin.x = -kShadowWidth;
        shadow->setFrame(s);
    });
}

}  // namespace browser
