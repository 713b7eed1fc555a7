#pragma once
// One-button alerts ("Alert" / "OK" through the component's texts), callable from any thread: the alert is
// shown on the main thread and lives until it is dismissed.
#include <memory>
#include <string>

namespace platform {
class AlertViewDelegate;
}

namespace vexo {

void VXShowAlertWithDelegate(const std::string& message, std::weak_ptr<platform::AlertViewDelegate> delegate);
void VXShowAlert(const std::string& message);

}  // namespace vexo
