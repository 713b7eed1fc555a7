#include "browser/reader/detail/DialogViewController.h"

#include "browser/reader/views/SimpleWebViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace browser {

bool DialogViewController::showSimpleWebView(const std::string& url) {
    auto window = platform::Application::sharedApplication()->keyWindow();
    auto root =
        window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()) : nullptr;
    if (!root) return false;
    auto web = SimpleWebViewController::create();
    web->setUrl(url);
    auto dialog = platform::ViewController::make<DialogViewController>();
    dialog->initWithRootViewController(web);
    dialog->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    root->presentViewController(dialog, true);
    return true;
}

}  // namespace browser
