/*
 * Builds the one-hand panel from two rings and a menu of buttons and translates their events into
 * delegate calls. An init method first fixes the bounds, then buildParts sizes and anchors the
 * parts from them. Taps pass through buttonActions and ring changes through progressValueChange,
 * while the owner's setters push state the other way, into the parts. Button tags carry state as
 * well as identity: the play/pause button switches between 1 and 2, and the tag decides what a tap
 * does.
 */
#include "vexo/player/common/VXSingleHandPlayerView.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/player/common/VXArcControl.h"
#include "vexo/player/common/VXPlayerProgressView.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using platform::Rect;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Zero within a tolerance of 0.00001, so that rounding in a float does not hide a muted volume.
bool nearZero(float v) { return v >= -1e-5f && v <= 1e-5f; }

std::shared_ptr<platform::Image> packaged(const char* file) {
    return platform::Image::imageNamed(std::string(VXImage::kNamedImageFolder) + "/" + file);
}

}  // namespace

std::shared_ptr<VXSingleHandPlayerView> VXSingleHandPlayerView::create() {
    // The shared owner has to exist before init runs, because buildParts takes its weak references
    // from sharedView().
    auto view = std::make_shared<VXSingleHandPlayerView>();
    view->init();
    return view;
}

VXSingleHandPlayerView::~VXSingleHandPlayerView() {
    // The observer added in initWithFrame captures a raw this, so it must be gone before the panel
    // is.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void VXSingleHandPlayerView::initWithImage(ImagePtr image) {
    // The qualified call passes by this class's own initWithFrame, which would build the parts and
    // register the observer as well. The size is read here because the next line moves the image
    // away.
    ImageView::initWithFrame(image ? Rect({0, 0}, image->size()) : Rect());
    setImage(std::move(image));
    setUserInteractionEnabled(true);
}

void VXSingleHandPlayerView::init() {
    initWithImage(packaged(kBackgroundImage));
    // Added before buildParts so that the corner picture lies beneath the rings and buttons.
    addCornerImage(0, 0);
    buildParts();
    setClipsToBounds(false);
}

void VXSingleHandPlayerView::initWithFrame(const Rect& frame) {
    ImageView::initWithFrame(frame);
    setImage(packaged(kBackgroundImage));
    addCornerImage(10, 20);
    buildParts();
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_reSetPlayButtonImage, nullptr,
        [this](const platform::Notification&) { reSetPlayButtonImage(); }, this);
}

// The sub-parts are anchored to the panel's own bottom-right corner (its bounds), so a panel placed
// anywhere in its superview keeps them in place.
void VXSingleHandPlayerView::addCornerImage(double bottomOffset, double rightOffset) {
    // Positive offsets push the picture past the panel's edges. In a 300 × 300 panel, a 100 × 100
    // picture with bottom offset 10 and right offset 20 gets the origin (220, 210). A missing
    // image leaves an empty rectangle instead of a null access.
    auto image = packaged(kCornerImage);
    auto corner = platform::ImageView::create(image ? Rect({0, 0}, image->size()) : Rect());
    corner->setImage(image);
    const Rect b = bounds();
    Rect f = corner->frame();
    f.origin = {b.width() + rightOffset - f.width(), b.height() + bottomOffset - f.height()};
    corner->setFrame(f);
    addSubview(corner);
}

void VXSingleHandPlayerView::buildParts() {
    const float w = static_cast<float>(bounds().width());
    const Rect b = bounds();
    // Moves only the origin and uses the size the view has at that moment, so it has to follow
    // whatever sets that size.
    auto anchor = [&b](platform::View& v) {
        Rect f = v.frame();
        f.origin = {b.width() - f.width(), b.height() - f.height()};
        v.setFrame(f);
    };
    // The panel owns the rings and the rings hold this handler; a strong reference here would form
    // a cycle and keep the panel alive for good.
    std::weak_ptr<VXSingleHandPlayerView> weakSelf =
        std::static_pointer_cast<VXSingleHandPlayerView>(sharedView());
    auto onValue = [weakSelf](platform::Control& sender, platform::Event*) {
        if (auto self = weakSelf.lock()) self->progressValueChange(sender);
    };

    _arcProgressView = VXPlayerProgressView::create();
    // The play ring is inset at both ends of the quarter: it starts at about 3.214 instead of π
    // (3.142), spans about 1.440 and so ends near 4.653, short of 3π/2 (4.712).
    _arcProgressView->setStartRadians(kPi + kPi / 64 + 0.023f);
    _arcProgressView->setWholeRadians(kPi / 2 - 2 * kPi / 64 - 0.033f);
    _arcProgressView->setMaxTrackColor(platform::Color::colorWithWhite(1.0 / 3));
    _arcProgressView->setMinTrackColor(platform::Color::lightGrayColor());
    _arcProgressView->setTrackWidth(20);
    _arcProgressView->setRadius(w - 18);
    anchor(*_arcProgressView);
    // Set before the target is added, so the starting value does not reach progressValueChange.
    _arcProgressView->setPlayProgress(0);
    // Ring tags 1 and 2 are what progressValueChange branches on and what the delegate receives.
    // They are separate from the button tags, which are looked up only inside _arcMenu.
    _arcProgressView->setTag(1);
    _arcProgressView->addTarget(this, onValue, platform::ControlEventValueChanged);
    addSubview(_arcProgressView);

    std::vector<std::shared_ptr<platform::View>> items;
    for (auto& button : buttons()) items.push_back(button);
    _arcMenu = VXArcMenuView::initWithButtons(std::move(items));
    _arcMenu->setBackgroundColor(platform::Color::clearColor());
    _arcMenu->setRadius(w);
    _arcMenu->setStartRadians(kPi);
    _arcMenu->setWholeRadians(kPi / 2);
    _arcMenu->setCenterView(buttonWithImage(VXImage::buttonSingleOperationVolume(false), 5));
    addSubview(_arcMenu);
    // Places the buttons and adds the volume button now, so that the owner's first calls reach it.
    _arcMenu->layoutSubviews();

    _volumeView = VXPlayerVolumeView::create();
    _volumeView->setStartRadians(kPi);
    _volumeView->setWholeRadians(kPi / 2);
    _volumeView->setRadius(w / 2);
    anchor(*_volumeView);
    // As with the play ring, the starting value comes before addTarget, so the delegate is not
    // told of a volume nobody chose.
    _volumeView->setProgress(0.5f);
    _volumeView->setTag(2);
    _volumeView->addTarget(this, onValue, platform::ControlEventValueChanged);
    addSubview(_volumeView);
}

// ---- buttons ----

std::vector<std::shared_ptr<platform::Button>> VXSingleHandPlayerView::buttons() {
    // The tags are read back in buttonActions: 4 is backward, 1 play and 3 forward. The volume
    // button gets 5 in buildParts, and 2 is the play button's other state.
    return VXButtonsWithArray({{VXImage::buttonSingleOperationBackward(), 4},
                               {VXImage::buttonSingleOperationPlay(), 1},
                               {VXImage::buttonSingleOperationForward(), 3}});
}

std::vector<std::shared_ptr<platform::Button>> VXSingleHandPlayerView::VXButtonsWithArray(
    const std::vector<ButtonDescription>& list) {
    std::vector<std::shared_ptr<platform::Button>> made;
    for (const auto& description : list) made.push_back(buttonWithImage(description.image, description.tag));
    return made;
}

std::shared_ptr<platform::Button> VXSingleHandPlayerView::buttonWithImage(ImagePtr image,
                                                                          ImagePtr highlighted, int tag) {
    auto button = UIControlFactories::buttonWithNomalImage(std::move(image), std::move(highlighted));
    button->setAdjustsImageWhenHighlighted(false);
    button->setShowsTouchWhenHighlighted(true);
    // Weak for the same reason as in buildParts: the panel holds the button through its menu, and
    // the button holds this handler.
    std::weak_ptr<VXSingleHandPlayerView> weakSelf =
        std::static_pointer_cast<VXSingleHandPlayerView>(sharedView());
    button->addTarget(
        this,
        [weakSelf](platform::Control& sender, platform::Event*) {
            if (auto self = weakSelf.lock()) self->buttonActions(sender);
        },
        platform::ControlEventTouchUpInside);
    button->setTag(tag);
    return button;
}

void VXSingleHandPlayerView::setVolumeButtonMuted(bool muted) {
    // The cast gives null for an absent centre view or one that is not a button, and then nothing
    // changes.
    if (auto* volume = dynamic_cast<platform::Button*>(_arcMenu->centerView().get()))
        volume->setImage(VXImage::buttonSingleOperationVolume(muted), platform::ControlStateNormal);
}

void VXSingleHandPlayerView::buttonActions(platform::Control& sender) {
    auto* button = dynamic_cast<platform::Button*>(&sender);
    if (!button) return;
    // Keeps the button alive through the delegate call, which may drop it from the panel, since
    // the switch below still uses it.
    auto keep = button->sharedView();
    const int tag = static_cast<int>(button->tag());
    int reported = tag;
    // Only the reported tag is swapped: at the left edge a tap on button 4 is reported as 3. The
    // switch below goes by the button's own tag.
    if (frame().x() <= 0) {
        if (tag == 3)
            reported = 4;
        else if (tag == 4)
            reported = 3;
    }
    // The delegate runs before the switch, so isMute() still gives the state before the tap. The
    // tag was read earlier, so a delegate that retags the button does not alter which case runs.
    if (auto d = delegate()) d->singleHandPlayerViewButtonTouchUpinsde(*this, reported);
    switch (tag) {
        case 5:
            setVolumeButtonMuted(!_mute);
            _mute = !_mute;
            // setCurrentVolume derives _mute again from the volume it is given. Unmuting while the
            // system volume is 0 therefore ends up muted again.
            setCurrentVolume(_mute ? 0.0f : platform::SystemVolume::volume());
            break;
        case 1:
            // Picture and tag change together, so the next tap takes case 2.
            button->setImage(VXImage::buttonSingleOperationPause(), platform::ControlStateNormal);
            button->setTag(2);
            break;
        case 2:
            button->setImage(VXImage::buttonSingleOperationPlay(), platform::ControlStateNormal);
            button->setTag(1);
            break;
        default:
            break;
    }
}

// ---- rings ----

void VXSingleHandPlayerView::progressValueChange(platform::Control& sender) {
    auto* ring = dynamic_cast<VXSectorProgressView*>(&sender);
    if (!ring) return;
    const float v = ring->progress();
    VXLOG(0x1, "pv.progress pv.progress pv.progress  %f", static_cast<double>(v));
    float reported = v;
    // On the play ring 0.98 is reported as 1 and 0.5 as 0.477.
    if (ring->tag() == 1) {
        if (v > 0.97f)
            reported = 1;
        else if (v > 0.023f)
            reported = v - 0.023f;
    } else {
        // The volume ring snaps at both ends: 0.98 is reported as 1, 0.02 as 0, and 0.5 stays as
        // it is.
        if (v > 0.97f)
            reported = 1;
        else if (v < 0.03f)
            reported = 0;
        // Mute follows the raw value, not the snapped one, so 0.02 is reported as 0 yet clears
        // mute. Both tests run in this order, so a tiny positive value such as 0.000001 is first
        // unmuted and then muted.
        if (v > 0) {
            setVolumeButtonMuted(false);
            _mute = false;
        }
        if (nearZero(v)) {
            setVolumeButtonMuted(true);
            _mute = true;
        }
    }
    if (auto d = delegate())
        d->singleHandPlayerViewProgressControl(*this, static_cast<int>(ring->tag()), reported);
}

void VXSingleHandPlayerView::setCurrentVolume(float v) {
    // Must come before setProgress; otherwise the change would come back through
    // progressValueChange and reach the delegate as if dragged. The flag stays off until the next
    // touch on the ring sets it.
    _volumeView->setBtouchVolumeView(false);
    _volumeView->setProgress(v);
    // Tests the argument, not the ring's value. NaN or a value below -0.00001 matches neither
    // branch and leaves mute as it was.
    if (nearZero(v)) {
        setVolumeButtonMuted(true);
        _mute = true;
    } else if (v > 1e-5f) {
        setVolumeButtonMuted(false);
        _mute = false;
    }
}

// ---- owner's setters ----

void VXSingleHandPlayerView::setElapsedTime(double seconds) { _arcProgressView->setElapsedTime(seconds); }
// Like its neighbours, this forwards without a null check, so buildParts must have run.
void VXSingleHandPlayerView::setTotalTime(double seconds) { _arcProgressView->setTotalTime(seconds); }
void VXSingleHandPlayerView::setDownloadRecordHash(std::optional<std::string> hash) {
    _arcProgressView->setDownloadRecordHash(std::move(hash));
}
void VXSingleHandPlayerView::updateDownloadBlock() { _arcProgressView->updateDownloadBlock(); }

void VXSingleHandPlayerView::setButtonForPlayState(bool playing) {
    for (const auto& view : _arcMenu->subviews()) {
        // The play/pause button carries either tag, depending on its state, so both are matched.
        if (view->tag() != 1 && view->tag() != 2) continue;
        if (auto* button = dynamic_cast<platform::Button*>(view.get())) {
            button->setImage(
                playing ? VXImage::buttonSingleOperationPlay() : VXImage::buttonSingleOperationPause(),
                platform::ControlStateNormal);
            // The tag says what the next tap does; it follows the state shown, so that after a pause from
            // another control the next tap plays.
            button->setTag(playing ? 1 : 2);
        }
    }
}

void VXSingleHandPlayerView::reSetPlayButtonImage() {
    for (const auto& view : _arcMenu->subviews()) {
        if (view->tag() != 1 && view->tag() != 2) continue;
        if (auto* button = dynamic_cast<platform::Button*>(view.get())) {
            button->setImage(VXImage::buttonSingleOperationPlay(), platform::ControlStateNormal);
            // Tag 1 makes the next tap take the play case in buttonActions.
            button->setTag(1);
        }
    }
    setVolumeButtonMuted(false);
}

void VXSingleHandPlayerView::enableControl(bool enabled) {
    // The weak reference lets the queued call do nothing if the panel is gone by the time it runs.
    std::weak_ptr<VXSingleHandPlayerView> weakSelf =
        std::static_pointer_cast<VXSingleHandPlayerView>(sharedView());
    platform::performOnMainThread(
        [weakSelf, enabled] {
            if (auto self = weakSelf.lock()) self->enableAllControl(enabled);
        },
        true);
}

void VXSingleHandPlayerView::enableAllControl(bool enabled) {
    _arcMenu->enableControl(enabled);
    setUserInteractionEnabled(enabled);
}

void VXSingleHandPlayerView::enableForwardAndBackwardControl(bool enabled) {
    _arcMenu->enableForwardAndBackwardControl(enabled);
    setUserInteractionEnabled(enabled);
}

void VXSingleHandPlayerView::setButtonImagetransForm(bool flag) {
    for (const auto& view : _arcMenu->subviews()) {
        const long tag = view->tag();
        const bool upright = tag == 1 || tag == 2 || tag == 5;
        // With flag true, tags 1, 2 and 5 turn by +90° and the rest by -90°; false reverses both.
        // A call with true followed by one with false restores the start, while the same flag
        // twice leaves a half turn.
        const double turn = (upright == flag) ? kPi / 2 : -kPi / 2;
        view->setTransform(view->transform().rotated(turn));
    }
    _arcProgressView->setButtonImagetransForm(flag);
}

void VXSingleHandPlayerView::refresh() {
    auto ring = _arcProgressView->sectorProgressView();
    ring->setProgress(ring->progress() + 0.1f);
    if (ring->progress() > 1) ring->setProgress(0);
    // While the volume ring's touch flag is set, this step also runs progressValueChange and so
    // reaches the delegate.
    _volumeView->setProgress(_volumeView->progress() + 0.01f);
    if (_volumeView->progress() > 1) _volumeView->setProgress(0);
    ring->setNeedsDisplay();
    _volumeView->setNeedsDisplay();
}

}  // namespace vexo
