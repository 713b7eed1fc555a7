/*
 * Shows version texts in a small modal list that is opened by a notification. initialize() must
 * run before a post can have an effect; from then on each post reaches show(), which wraps a fresh
 * page in a navigation controller and presents it. The page's done button leads to done(), which
 * dismisses it. Registration state is shared by the whole process and is checked and set under one
 * lock.
 */
#include "vexo/versioninfo/VXInnerVersionInfoViewController.h"

#include <cstdint>
#include <mutex>

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "playercore/VexoPlayerAPI.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/netmodule/VexoNet.h"

namespace vexo {

namespace {

// Whether the observer is registered; cleared with the process-wide objects, which drop it too.
bool& observerRegistered() {
    static bool registered = false;
    static std::once_flag hook;
    // call_once keeps the reset hook from being added again each time the flag is fetched.
    std::call_once(hook, [] { platform::Singletons::addResetHook([] { registered = false; }); });
    return registered;
}

std::mutex& registrationLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::shared_ptr<VXInnerVersionInfoViewController> VXInnerVersionInfoViewController::create() {
    auto page = make<VXInnerVersionInfoViewController>();
    // The page holds the button through its navigation item, so a strong pointer in the handler
    // would form a cycle and keep the page alive for good.
    std::weak_ptr<VXInnerVersionInfoViewController> weak = page;
    page->navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(
        platform::BarButtonSystemItem::Done, [weak](platform::BarButtonItem&) {
            if (auto self = weak.lock()) self->done();
        }));
    return page;
}

void VXInnerVersionInfoViewController::initialize() {
    std::lock_guard<std::mutex> guard(registrationLock());
    // Bound as a reference so that the assignment below changes the shared flag, not a copy. The
    // lock spans the check and the set, so two threads calling at once cannot both register.
    bool& registered = observerRegistered();
    if (registered) return;
    registered = true;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_ShowVersionInfo, nullptr,
        [](const platform::Notification& notification) { show(notification); });
}

void VXInnerVersionInfoViewController::show(const platform::Notification&) {
    auto window = platform::Application::sharedApplication()->keyWindow();
    // Without a key window, or with a root that is not a ViewController, root is null: the new
    // page is then dropped unpresented, and the log line is still written.
    auto root =
        window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()) : nullptr;
    auto navigation = platform::NavigationController::create(create());
    if (root) root->presentModalViewController(navigation, true);
    platform::log::write(
        "vexo", platform::log::Level::Info,
        platform::stringWithFormat("win.rootViewController:%@\n",
                                   platform::stringWithFormat("<%p>", static_cast<void*>(root.get()))));
}

void VXInnerVersionInfoViewController::done() { dismissModalViewControllerAnimated(true); }

std::shared_ptr<platform::TableViewCell> VXInnerVersionInfoViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& path) {
    // The base class supplies a new or reused cell, and only its text is filled in here.
    auto cell = VXTableViewController::tableViewCellForRowAtIndexPath(tableView, path);
    std::string text;
    switch (path.row) {
        case 0: {
            std::int32_t major = 0, minor = 0, release = 0, build = 0;
            VexoPlayerGetVersion(&major, &minor, &release, &build);
            // Values 1, 2, 3 and 4 end the text as 1.2.3.4. with the closing dot included.
            text = platform::stringWithFormat("播放器内核版本: %d.%d.%d.%d.", major, minor, release, build);
            break;
        }
        case 1:
            text = platform::stringWithFormat("P2P版本: %s", VexoNet::sharedVexoNet()->version());
            break;
        case 2:
            // A missing version becomes an empty string, so the label before it still shows.
            text = platform::stringWithFormat("发布版本: %@,build版本: %@", VXBundle::version().value_or(""),
                                              VXBundle::buildVersion().value_or(""));
            break;
        default:
            break;
    }
    // Set for every row, even with the empty text of the default case, so a reused cell cannot
    // keep its old text.
    cell->textLabel()->setText(text);
    return cell;
}

}  // namespace vexo
