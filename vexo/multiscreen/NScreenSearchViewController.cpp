#include "vexo/multiscreen/NScreenSearchViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "vexo/foundation/VXDevice.h"

namespace vexo {

void NScreenSearchViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<NScreenSearchViewController> weak =
        std::static_pointer_cast<NScreenSearchViewController>(shared_from_this());
    auto done = platform::BarButtonItem::create("Done", platform::BarButtonItemStyle::Done,
                                                [weak](platform::BarButtonItem&) {
                                                    if (auto screen = weak.lock()) screen->back();
                                                });
    navigationItem()->setLeftBarButtonItem(done);
}

void NScreenSearchViewController::presentWithViewController(
    const std::shared_ptr<platform::ViewController>& presenter) {
    if (!presenter) return;
    auto navigation = platform::NavigationController::create(
        std::static_pointer_cast<platform::ViewController>(shared_from_this()));
    if (VXIsPad()) navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    presenter->presentViewController(navigation, true);
}

void NScreenSearchViewController::back() {
    dismissViewControllerAnimated(true);
    if (!_fromConfig)
        platform::NotificationCenter::defaultCenter()->postNotificationName("VXNoti_resumePlay");
}

}  // namespace vexo
