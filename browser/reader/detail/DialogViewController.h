#pragma once
// The modal container that opens a web address in the reader's simple web page screen over the whole
// window.
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"

namespace browser {

class DialogViewController : public platform::NavigationController {
public:
    // Presents the simple web page screen for the address, full screen and animated, from the key
    // window's root view controller. False when there is no window to present from.
    static bool showSimpleWebView(const std::string& url);
};

}  // namespace browser
