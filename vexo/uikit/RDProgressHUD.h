#pragma once
// The component's one message panel: a transparent view laid over the view it is shown in, drawing a dark
// rounded box around a spinner or a result image, with an optional message of up to two lines under it.
// Shows fade in over 2 s; a result starts a 2 s fade-out after `doneVisibleDuration`, but not before it has
// stood whole for the fade's 2 s (a scheduled fade is never cancelled); once a fade-out stops, finished or
// cut short, the panel is hidden (and removed, when so configured). There is one panel per process.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Image;
class ImageView;
class Label;
struct Notification;
}  // namespace platform

namespace vexo {

class RDProgressHUD : public platform::View {
public:
    static constexpr double kFadeDuration = 2.0;
    static constexpr const char* kImageFolder = "RDProgressHUD.bundle/images";

    // The panel, made on first use.
    static std::shared_ptr<RDProgressHUD> sharedRDProgressHUD();
    // Makes the panel when none exists yet; null once it exists.
    static std::shared_ptr<RDProgressHUD> create();

    void initWithFrame(const platform::Rect& frame) override;
    // Drops any observation a caller registered for the panel.
    ~RDProgressHUD() override;

    // The spinner, fading in.
    void showInView(const std::shared_ptr<platform::View>& view);
    // The message with the spinner, at once, until someone hides the panel.
    void showMsg(const std::string& message, const std::shared_ptr<platform::View>& view);
    // The message with the success or failure image, at once; the fade-out follows.
    void showMsg(const std::string& message, const std::shared_ptr<platform::View>& view, bool success);
    // Fades in over the key window with the result image; the fade-out follows.
    void doneWithSuccess(bool success);
    void showMsg(const std::string& message, bool success);
    void done();

    void hide();
    // NO fades out; YES only drops the alpha to 0.02 at once (the panel stays in its view, not hidden).
    void hideWithImmediately(bool immediately);

    const std::string& text() const;
    void setText(const std::string& text);
    double fontSize() const;
    void setFontSize(double size);
    double doneVisibleDuration() const { return _doneVisibleDuration; }
    void setDoneVisibleDuration(double seconds) { _doneVisibleDuration = seconds; }
    bool removeFromSuperviewWhenHidden() const { return _removeFromSuperviewWhenHidden; }
    void setRemoveFromSuperviewWhenHidden(bool remove) { _removeFromSuperviewWhenHidden = remove; }

    // The named file from the panel's image folder in the package, read afresh.
    static std::shared_ptr<platform::Image> bundleImage(const std::string& name);

    // Upside down rotates by π, landscape left by π/2, landscape right by −π/2; others leave it.
    void setTransformWithOrientation(int orientation);
    // For a status-bar-orientation-will-change notification a caller registered the panel for.
    void orientationWillChange(const platform::Notification& notification);

    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _rdActivityView; }
    const std::shared_ptr<platform::Label>& messageLabel() const { return _rdMessage; }
    const std::shared_ptr<platform::ImageView>& completeImageView() const { return _rdCompleteImage; }
    // The box the panel draws (the spinner's frame, with the message's, grown by 8).
    platform::Rect boxRect() const;

    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;

private:
    static std::shared_ptr<RDProgressHUD> makePanel();
    void place(const std::shared_ptr<platform::View>& view);
    void showResult(bool success);
    void hideAnimationDidStop();

    std::shared_ptr<platform::ActivityIndicatorView> _rdActivityView;
    std::shared_ptr<platform::Label> _rdMessage;
    std::shared_ptr<platform::ImageView> _rdCompleteImage;
    double _doneVisibleDuration = 0;
    bool _removeFromSuperviewWhenHidden = false;
    long _layoutPasses = 0;
};

}  // namespace vexo
