#pragma once
// The disk-full panel: a fixed 285 x 200 box on the shared dimming overlay that says disk space is short,
// shows how much the network files take, and offers "Clear" and "Cancel". It deletes nothing itself: the
// chosen button goes to the delegate, if there is one, and the panel closes. One panel shows at a time:
// create() answers none while one shows.
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace vexo {

struct VXDiskNotEnoughAlertViewDelegate {
    virtual ~VXDiskNotEnoughAlertViewDelegate() = default;
    // 0 for "Clear", 1 for "Cancel".
    virtual void clickButtonAtIndex(int index) = 0;
};

class VXDiskNotEnoughAlertView : public platform::ImageView {
public:
    static constexpr double kWidth = 285, kHeight = 200;
    enum : long { kTagClear = 1, kTagCancel = 2 };

    // A panel in the middle of the main screen, or none while a panel shows.
    static std::shared_ptr<VXDiskNotEnoughAlertView> create();
    static bool isShow();
    ~VXDiskNotEnoughAlertView() override;
    // Builds the box's contents (a bare view when `withContents` is false).
    void initWithFrame(const platform::Rect& frame, bool withContents);
    void initWithFrame(const platform::Rect& frame) override { initWithFrame(frame, false); }

    // Not retained: the delegate outlives the panel or clears itself.
    void setDelegate(VXDiskNotEnoughAlertViewDelegate* delegate) { _delegate = delegate; }
    VXDiskNotEnoughAlertViewDelegate* delegate() const { return _delegate; }
    void show();
    // "网络文件占%.02fG" of the download model's total declared length in GiB.
    static std::string getFileSize();
    void buttonPressed(long tag);
    void deviceOrientationDidChange();
    void setTransformForCurrentOrientation(bool animated);
    void layoutSubviews() override;

    platform::AffineTransform rotationTransform() const { return _rotationTransform; }
    std::shared_ptr<platform::Label> titleLabel() const { return _title; }
    std::shared_ptr<platform::Label> messageLabel() const { return _message; }
    std::shared_ptr<platform::Label> sizeLabel() const { return _size; }
    std::shared_ptr<platform::Button> clearButton() const { return _clear; }
    std::shared_ptr<platform::Button> cancelButton() const { return _cancel; }

private:
    VXDiskNotEnoughAlertViewDelegate* _delegate = nullptr;
    platform::AffineTransform _rotationTransform = platform::AffineTransform::identity();
    std::shared_ptr<platform::Label> _title, _message, _size;
    std::shared_ptr<platform::Button> _clear, _cancel;
    platform::NotificationCenter::Token _orientationToken = 0;
};

}  // namespace vexo
