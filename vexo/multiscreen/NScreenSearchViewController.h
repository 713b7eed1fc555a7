#pragma once
// The television search screen as the player screens open it: presented in its own navigation controller
// (a form sheet on the tablet) over a screen; when the user leaves it and it was not opened from the
// settings, it posts VXNoti_resumePlay.
#include <memory>

#include "platform/ui/ViewController.h"

namespace vexo {

class NScreenSearchViewController : public platform::ViewController {
public:
    static std::shared_ptr<NScreenSearchViewController> create() {
        return make<NScreenSearchViewController>();
    }

    void setfromConfig(bool fromConfig) { _fromConfig = fromConfig; }
    bool fromConfig() const { return _fromConfig; }
    void presentWithViewController(const std::shared_ptr<platform::ViewController>& presenter);
    // The user leaves the screen.
    void back();

    void viewDidLoad() override;

private:
    bool _fromConfig = false;
};

}  // namespace vexo
