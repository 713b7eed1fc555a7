#pragma once
// Short messages of the download layer shown in place of the status bar (falling down, no history).
#include <string>

namespace browser {

class StatusBarToast {
public:
    // Shown until the next message.
    static void showMessage(const std::string& message);
    static void showMessage(const std::string& message, double dismissAfterDelay);
};

}  // namespace browser
