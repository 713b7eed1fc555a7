#pragma once
// The television remote's toast: a dark box with rounded corners and a white text, centred on the screen,
// that fades in over 1 s and fades out 3 s after it was shown, then leaves its superview. It turns with the
// status bar.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Label;
class Timer;
}  // namespace platform

namespace vexo {

class VXAlertView : public platform::View {
public:
    static std::shared_ptr<VXAlertView> create(const platform::Rect& frame, const std::string& text);
    ~VXAlertView() override;

    void initWithFrameAndText(const platform::Rect& frame, const std::string& text);
    // Over the application's window, at the screen's centre.
    void show();
    // In the middle of the given view.
    void showatView(const std::shared_ptr<platform::View>& view);
    void dissmissTimefired();
    void adjustImageWithInterfaceOrientation(int orientation);

    const std::shared_ptr<platform::Label>& textLabel() const { return _textLabel; }
    void setTextLabel(std::shared_ptr<platform::Label> label) { _textLabel = std::move(label); }

private:
    void fadeIn();

    std::weak_ptr<platform::Timer> _timer;
    std::shared_ptr<platform::Label> _textLabel;
    platform::Point _center;
};

// The application's window: the application delegate's, else the key window.
std::shared_ptr<platform::View> nscreenApplicationWindow();

}  // namespace vexo
