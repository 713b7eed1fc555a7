/*
 * Builds a tab bar controller of four screens and presents it from the controller furthest up the
 * chain of presented ones. A screen reaches its tab only through the local lambda, which wraps it
 * and passes its tab item on, so the item has to be set before the wrapping.
 */
#include "app/ComponentHost.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "vexo/browser/VXBrowserViewController_iPad.h"
#include "vexo/browser/VXBrowserViewController_iPhone.h"
#include "vexo/medialists/VXDownloadViewController.h"
#include "vexo/medialists/VXFilesManagerViewController.h"
#include "vexo/settings/VXSetupViewController.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/VXImage.h"

namespace app {

std::shared_ptr<platform::TabBarController> presentComponentHost() {
    auto window = platform::Application::sharedApplication()->keyWindow();
    // A missing window and a root of another type both end as null here, so the function returns
    // before it creates a screen.
    auto root = window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()) : nullptr;
    if (!root) return nullptr;
    std::shared_ptr<platform::ViewController> browser;
    if (platform::Device::currentDevice()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad)
        browser = vexo::VXBrowserViewController_iPad::create();
    else
        browser = vexo::VXBrowserViewController_iPhone::create();
    // Each screen in a navigation controller that carries the screen's own tab item.
    auto inNavigation = [](const std::shared_ptr<platform::ViewController>& screen) {
        auto navigation = platform::NavigationController::create(screen);
        // The tab bar's direct children are the navigation controllers, so the screen's item is
        // handed up to its wrapper. It is read at this moment; an item set on the screen later
        // would not be passed on.
        navigation->setTabBarItem(screen->tabBarItem());
        return std::static_pointer_cast<platform::ViewController>(navigation);
    };
    auto tabs = platform::TabBarController::create();
    // The browser's tab shows the component's browser picture; the other screens name their own tabs.
    browser->setTabBarItem(vexo::MBTabBarItem::create("", vexo::VXImage::tabbarInternetExploxer(false),
                                                      vexo::VXImage::tabbarInternetExploxer(true), 0));
    tabs->setViewControllers({inNavigation(browser), inNavigation(vexo::VXDownloadViewController::create()),
                              inNavigation(vexo::VXFilesManagerViewController::create()),
                              inNavigation(vexo::VXSetupViewController::create())});
    // Shown over whatever the root shows now (the agreement answered, the pages started).
    auto presenter = root;
    while (auto shown = presenter->presentedViewController()) presenter = shown;
    // If the root shows A and A shows B, the loop has stopped at B, which presents nothing yet and
    // so can present the tabs.
    presenter->presentViewController(tabs, false);
    return tabs;
}

}  // namespace app
