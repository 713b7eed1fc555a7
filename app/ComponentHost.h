// The host of the video component's own screens. The component's browser, download list, local files and
// settings screens are shown by a host application, not by the browser; the program stands in for that host
// when asked (--component): the browser form of the device's idiom as the root of a navigation controller in
// the first tab of a tab bar controller, the download list, the local files screen and the settings screen in
// the next tabs, each in a navigation controller and named by its own tab item, presented over the browser.
#pragma once

#include <memory>

namespace platform {
class TabBarController;
}

namespace app {

// Presents the component's screens over the window's root view controller; answers the tab bar controller
// shown, or nil when no window is up to present from.
std::shared_ptr<platform::TabBarController> presentComponentHost();

}  // namespace app
