/*
 * Presents the downloaded upgrade prompt and records that it was shown. setResourcePath has to
 * come first, because show reads the design from the folder kept there and returns before changing
 * any setting when it can't be read. The work then splits: a block on the main thread builds and
 * presents the controller, while the calling code writes the flag and the day to user defaults.
 */
#include "browser/shell/UpgradeTip.h"

#include "browser/shell/UpgradeTipViewController.h"
#include "platform/base/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace browser {

std::shared_ptr<UpgradeTip> UpgradeTip::sharedInstance() { return platform::Singletons::get<UpgradeTip>(); }

UpgradeTip::UpgradeTip() {
    // The block holds a bare this, so the observer must not outlive the object. Passing this as
    // the owner lets the destructor remove it.
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationWillEnterForegroundNotification, nullptr,
        [this](const platform::Notification&) { onForground(); }, this);
}

UpgradeTip::~UpgradeTip() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

void UpgradeTip::setResourcePath(const std::string& folder) {
    _resourcePath = folder;
    auto design = platform::PropertyList::readDictionaryFile(folder + "/ui_design.plist");
    if (!design) return;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Reached only with a readable design, so otherwise the version stored earlier stays.
    defaults->setInteger((*design)["vercode"].integerValue(), kUpgradeRCVercode);
    defaults->synchronize();
}

// The first return to the foreground after creation shows the prompt of the folder, once per process.
void UpgradeTip::onForground() {
    show();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void UpgradeTip::show() {
    auto design = platform::PropertyList::readDictionaryFile(_resourcePath + "/ui_design.plist");
    if (!design) return;
    std::string folder = _resourcePath;
    platform::Value content = *design;
    auto self = sharedInstance();
    // The block works on copies of the design and the folder, so a later setResourcePath can't
    // alter a prompt already queued. Holding self keeps the object alive until _presented is set.
    platform::performOnMainThread(
        [self, content, folder] {
            auto delegate = platform::Application::sharedApplication()->delegate();
            auto window = delegate ? delegate->window() : nullptr;
            auto root =
                window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController())
                       : nullptr;
            if (!root) return;
            auto tip = UpgradeTipViewController::create(content, folder);
            tip->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
            tip->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
            root->presentViewController(tip, true);
            // Sizing follows the presentation because the view has no superview before it is
            // placed in one. The container and the view then both take the picture's size.
            platform::Size size = tip->sugguestSize();
            auto view = tip->view();
            view->setBackgroundColor(std::nullopt);
            if (auto super = view->superview()) {
                super->setBackgroundColor(std::nullopt);
                super->setBounds({{0, 0}, size});
            }
            view->setFrame({{0, 0}, size});
            self->_presented = tip;
        },
        false);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(false, kAlreadyDownloadAndNeedShowUpgradeTip);
    platform::DateFormatter day = platform::WallClock::formatter("yyyy-MM-dd");
    // Formatting with a pattern without hours and parsing the text back drops the time of day:
    // 17:30 on 2024-05-06 becomes 00:00 of the same day in the formatter's time zone.
    auto start = day.dateFromString(day.stringFromDate(platform::WallClock::now()));
    if (start) defaults->setObject(platform::Value(*start), kLastDateForPopupUpgradePrompt);
    defaults->synchronize();
}

}  // namespace browser
