#include "browser/shell/LMViewController.h"

#include "browser/shell/LMView.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"

namespace browser {

std::shared_ptr<LMViewController> LMViewController::sharedInstance() {
    return platform::Singletons::get<LMViewController>();
}

void LMViewController::loadView() {
    // The platform's view gives the frame; the root view takes its place with the same frame and resizing.
    platform::ViewController::loadView();
    auto loaded = view();
    auto root = LMView::create(loaded->frame());
    root->setAutoresizingMask(loaded->autoresizingMask());
    // White wherever nothing lies over the root view.
    root->setBackgroundColor(platform::Color::whiteColor());
    setView(root);
}

void LMViewController::viewDidLoad() { _appearedOnce = false; }

void LMViewController::viewDidAppear(bool) { _appearedOnce = true; }

void LMViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    if (!isViewLoaded() || orientation == platform::InterfaceOrientation::Unknown) return;
    placeRootView(*view(), orientation);
}

}  // namespace browser
