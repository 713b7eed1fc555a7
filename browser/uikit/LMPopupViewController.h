#pragma once
// The popup host: shows a popupable content controller as a centred panel in a form sheet presented from
// the window's root controller, without the sheet's own frame, in the content's frame picture.
#include <memory>

#include "platform/ui/ViewController.h"

namespace platform {
class ImageView;
class Window;
}  // namespace platform

namespace browser {

class LMPopupViewController : public platform::ViewController {
public:
    static std::shared_ptr<LMPopupViewController> create() { return make<LMPopupViewController>(); }
    ~LMPopupViewController() override;

    // The content must adopt LMPopupableViewControllerProtocol.
    void setContentViewController(std::shared_ptr<platform::ViewController> content);
    const std::shared_ptr<platform::ViewController>& contentViewController() const { return content_; }

    // From the window's root controller; nothing without content.
    void show();
    void showFromViewController(const std::shared_ptr<platform::ViewController>& presenter);
    // Sizes and centres the panel in the root view from the content's size and insets.
    void updateViewSize();
    // The application delegate's window (the key window when the delegate has none).
    static std::shared_ptr<platform::Window> window();
    // The view of that window's root controller.
    static std::shared_ptr<platform::View> rootView();

    const std::shared_ptr<platform::ImageView>& backgroundImageView() const { return _bgImageView; }

    // A view of the content's size, so that fitting it into the sheet stretches the content but never
    // squeezes it below nothing.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillUnload() override;
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskAll; }

private:
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::shared_ptr<platform::ViewController> content_;
};

}  // namespace browser
