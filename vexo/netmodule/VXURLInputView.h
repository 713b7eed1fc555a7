#pragma once
// Typing a network address. VXURLInputView is the one input panel of the process: a box with a title
// bar, a multi-line field with a grey hint and two buttons, on the shared dimming overlay. Confirming
// posts "OpenInputURL" with the text less its line feeds, carriage returns and tabs (when anything is
// left); cancelling, or ending the editing any other way, closes the panel without posting. The field
// keeps its text for the next show. VXOpenURLView is the download list's empty-state panel: one big
// button that opens the input panel, and a hint line.
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace vexo {

extern const char* const OpenInputURL;

class VXURLInputView : public platform::View, public platform::TextViewDelegate {
public:
    enum : long { kTagConfirm = 16, kTagCancel = 17 };

    static std::shared_ptr<VXURLInputView> sharedVXURLInputView();
    static bool isShown();
    ~VXURLInputView() override;
    // The given frame is ignored: the panel covers the screen in either orientation.
    void initWithFrame(const platform::Rect& frame) override;

    void show();
    bool needPlay() const { return _needPlay; }
    void openInputURL();
    void buttonPressed(long tag);
    void deviceOrientationDidChange();
    void setTransformForCurrentOrientation(bool animated);
    void layoutSubviews() override;

    void textViewDidChange(platform::TextView& textView) override;
    void textViewDidEndEditing(platform::TextView& textView) override;

    const std::shared_ptr<platform::TextView>& urlInputField() const { return _urlInputField; }
    const std::shared_ptr<platform::Label>& placeHolder() const { return _placeHolder; }
    const std::shared_ptr<platform::ImageView>& mainView() const { return _mainView; }
    platform::AffineTransform rotationTransform() const { return _rotationTransform; }
    double viewWidth() const { return _viewWidth; }
    double viewHeight() const { return _viewHeight; }

private:
    void close();
    std::shared_ptr<platform::TextView> _urlInputField;
    std::shared_ptr<platform::Label> _placeHolder;
    std::shared_ptr<platform::ImageView> _mainView;
    bool _needPlay = false;
    platform::AffineTransform _rotationTransform = platform::AffineTransform::identity();
    double _viewWidth = 0, _viewHeight = 0;
    platform::NotificationCenter::Token _orientationToken = 0;
};

class VXOpenURLView : public platform::View {
public:
    static std::shared_ptr<VXOpenURLView> create(const platform::Rect& frame) {
        return make<VXOpenURLView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void buttonPressed();
    void layoutSubviews() override;

    const std::shared_ptr<platform::Button>& button() const { return _button; }
    const std::shared_ptr<platform::Label>& label() const { return _label; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }

private:
    std::shared_ptr<platform::Button> _button;
    std::shared_ptr<platform::Label> _label;
    std::shared_ptr<platform::ImageView> _imageView;
};

}  // namespace vexo
