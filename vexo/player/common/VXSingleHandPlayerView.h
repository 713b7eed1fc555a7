#pragma once
// A player control for one thumb: a quarter-circle panel centred on its bottom-right corner with a
// play-progress ring outside, a ring of backward, play/pause and forward buttons with a volume button at
// the centre, and a volume ring inside. Taps and ring drags go to its delegate; the screen feeds it
// times, volume and play state. At the left edge of its superview (frame x ≤ 0) the panel is taken as
// mirrored: forward and backward swap meaning, and the owner turns the button images to stay upright.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ImageView.h"

namespace platform {
class Button;
class Control;
class Image;
struct Notification;
}  // namespace platform

namespace vexo {

class VXArcMenuView;
class VXPlayerProgressView;
class VXPlayerVolumeView;
class VXPlayerViewDelegate;
class VXSingleHandPlayerView;

// Posted to put the play button back to its playing state; only panels made from a frame observe it.
inline constexpr const char* VXNoti_reSetPlayButtonImage = "VXNoti_reSetPlayButtonImage";

class VXSingleHandPlayerViewDeletate {
public:
    virtual ~VXSingleHandPlayerViewDeletate() = default;
    // A ring button or the volume button was tapped (tag after the left-edge swap), before the button
    // changes.
    virtual void singleHandPlayerViewButtonTouchUpinsde(VXSingleHandPlayerView& view, int tag) = 0;
    // A ring's value changed: ring 1 play progress, 2 volume; the value after snapping.
    virtual void singleHandPlayerViewProgressControl(VXSingleHandPlayerView& view, int ring,
                                                     float progress) = 0;
};

class VXSingleHandPlayerView : public platform::ImageView {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;
    // One ring button: its picture and its tag.
    struct ButtonDescription {
        ImagePtr image;
        int tag;
    };
    static constexpr const char* kBackgroundImage = "singHandOper_background.png";
    static constexpr const char* kCornerImage = "volume_slider_max_bg.png";

    // The panel as large as its background image, interaction on, sub-parts unclipped.
    static std::shared_ptr<VXSingleHandPlayerView> create();
    // The panel in a frame; interaction stays off until the owner turns it on.
    static std::shared_ptr<VXSingleHandPlayerView> createWithFrame(const platform::Rect& frame) {
        return make<VXSingleHandPlayerView>(frame);
    }
    ~VXSingleHandPlayerView() override;
    void initWithImage(ImagePtr image);
    void init();
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<VXSingleHandPlayerViewDeletate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VXSingleHandPlayerViewDeletate> d) { _delegate = std::move(d); }
    // Kept for the owner; the control never calls it.
    std::shared_ptr<VXPlayerViewDelegate> delegatePV() const { return _delegatePV.lock(); }
    void setDelegatePV(std::weak_ptr<VXPlayerViewDelegate> d) { _delegatePV = std::move(d); }

    const std::shared_ptr<VXArcMenuView>& arcMenu() const { return _arcMenu; }
    const std::shared_ptr<VXPlayerProgressView>& arcProgressView() const { return _arcProgressView; }
    const std::shared_ptr<VXPlayerVolumeView>& volumeView() const { return _volumeView; }
    bool isMute() const { return _mute; }

    void setElapsedTime(double seconds);
    void setTotalTime(double seconds);
    void setDownloadRecordHash(std::optional<std::string> hash);
    void updateDownloadBlock();
    // Sets the volume ring without a delegate call and the volume button to match.
    void setCurrentVolume(float volume);
    // The image of the play/pause button only; its tag stays.
    void setButtonForPlayState(bool playing);
    void reSetPlayButtonImage();
    // From any thread: runs enableAllControl on the main thread and waits for it.
    void enableControl(bool enabled);
    void enableAllControl(bool enabled);
    void enableForwardAndBackwardControl(bool enabled);
    // Turns the ring buttons a quarter (relative, so turns add up) and moves the time callout's side.
    void setButtonImagetransForm(bool flag);
    void refresh();

    std::vector<std::shared_ptr<platform::Button>> buttons();
    std::vector<std::shared_ptr<platform::Button>> VXButtonsWithArray(
        const std::vector<ButtonDescription>& list);
    std::shared_ptr<platform::Button> buttonWithImage(ImagePtr image, ImagePtr highlighted, int tag);
    std::shared_ptr<platform::Button> buttonWithImage(ImagePtr image, int tag) {
        return buttonWithImage(std::move(image), nullptr, tag);
    }

    void buttonActions(platform::Control& sender);
    void progressValueChange(platform::Control& sender);

private:
    void addCornerImage(double bottomOffset, double rightOffset);
    void buildParts();
    void setVolumeButtonMuted(bool muted);

    std::weak_ptr<VXSingleHandPlayerViewDeletate> _delegate;
    std::weak_ptr<VXPlayerViewDelegate> _delegatePV;
    std::shared_ptr<VXArcMenuView> _arcMenu;
    std::shared_ptr<VXPlayerProgressView> _arcProgressView;
    std::shared_ptr<VXPlayerVolumeView> _volumeView;
    bool _mute = false;
};

}  // namespace vexo
